/*
 * Opens a file or program from a script without Qt GUI. An executable path, or a bare name found
 * on the PATH, is started detached with the parameter; anything else goes to xdg-open as a URL.
 */
#include "script/shell_open.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void open_with_host(const QString& file, const QString& param)
{
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    QString program;
    // A name with no slash that does not exist as a path is looked up on the PATH.
    if (info.isFile() && info.isExecutable())
        program = info.absoluteFilePath();
    else if (!info.exists() && !file.contains(u'/'))
        program = QStandardPaths::findExecutable(file);
    if (!program.isEmpty()) {
        QProcess::startDetached(program, {param});
        return;
    }
    // What QDesktopServices::openUrl does on Linux, without pulling Qt GUI into the core.
    const QUrl url = file.contains(QStringLiteral("://")) ? QUrl(file) : QUrl::fromLocalFile(info.absoluteFilePath());
    QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
}
