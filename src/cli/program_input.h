#pragma once
#include <QString>

class ProgramDocument;

// Loads a program file for a command that reads it (plot, restart); on failure prints
// "velmora-cli COMMAND: cannot open FILE: reason" and returns false.
bool load_program_input(const char* command, const QString& path, ProgramDocument& document);
