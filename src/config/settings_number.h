#pragma once
#include <QString>

// Numbers typed into the settings panel (port number, character delay) are read
// through this one call, so they follow the arithmetic rules of the shop's scripts.
double evaluate_setting_text(const QString& text);
