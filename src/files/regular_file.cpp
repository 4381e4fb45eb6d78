#include "files/regular_file.h"

#include "files/file_error.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#else
#include <QFileInfo>
#endif

namespace {

QString not_a_file_reason(bool folder)
{
    return folder ? QStringLiteral("It is a folder, not a file.")
                  : QStringLiteral("It is a device, pipe or socket, not a program file.");
}

#ifdef Q_OS_UNIX
QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
#endif

} // namespace

QString open_regular_file(QFile& file)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(file.fileName());
    struct stat st {};
    // The type is checked before any open: opening a serial device alone may change
    // its control lines, and opening a pipe may wait.
    if (::stat(native.constData(), &st) != 0)
        return system_reason(errno);
    if (!S_ISREG(st.st_mode))
        return not_a_file_reason(S_ISDIR(st.st_mode));
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // Checked again on what was opened, in case the name was replaced in between.
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        file.close();
        return not_a_file_reason(S_ISDIR(st.st_mode));
    }
    return QString();
#else
    const QFileInfo info(file.fileName());
    if (info.exists() && !info.isFile())
        return not_a_file_reason(info.isDir());
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QString();
#endif
}

QByteArray read_regular_file(const QString& path)
{
    QFile file(path);
    const QString refused = open_regular_file(file);
    if (!refused.isEmpty())
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, refused));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    return data;
}
