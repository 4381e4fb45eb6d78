#pragma once
#include <QString>

class ProgramDocument;

// Writes the editor's text to path as the window's Save does (SafeFileWriter: the old
// file stays whole on any failure; the encoding the text was loaded in). True when it
// was written. Otherwise the reason is printed as "velmora-cli COMMAND: cannot write
// PATH: REASON", the text goes to a rescue file in the temporary folder, whose name is
// printed, and false is returned: the caller exits non-zero. A character the code page
// cannot hold is such a reason; the rescue file then holds the text as UTF-8 with a
// byte-order mark, which loses nothing. Should even the rescue file fail, the text is
// written to stdout.
bool save_program_or_rescue(const char* command, ProgramDocument& document, const QString& path);
