#pragma once
#include <QString>

// Asks the desktop to open a file as a double click would: a program is started
// detached with `param` as its one argument, anything else (a document, a URL) goes
// to the desktop's opener, which ignores the parameter. A bare program name is looked
// up on the PATH. The outcome is not reported.
void open_with_host(const QString& file, const QString& param);
