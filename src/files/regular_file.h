#pragma once
#include <QByteArray>
#include <QString>

class QFile;

// Opens the file named by file.fileName() for reading, but only when it is a regular
// file (a link counts as what it points to). A pipe, a device or a socket is refused
// without being opened for reading, so nothing waits for a writer that never comes
// or drains bytes from a device. Empty on success; otherwise why it was refused, in
// the system's words where it has them.
QString open_regular_file(QFile& file);

// The whole content of a regular file; throws FileError ("Cannot open file ..." or
// "Cannot read file ...") naming the path and the reason.
QByteArray read_regular_file(const QString& path);
