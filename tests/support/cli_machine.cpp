#include "support/cli_machine.h"

#include <QFile>

bool TempFolder::write(const QString& name, const QByteArray& data) const
{
    QFile f(path(name));
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray TempFolder::read(const QString& name) const
{
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray start_simulated_machine(QProcess& machine, const QString& folder, const QStringList& args)
{
    machine.setWorkingDirectory(folder);
    machine.start(QStringLiteral(VELMORA_CLI_PATH), QStringList{"machine"} + args);
    if (!machine.waitForStarted(5000) || !machine.waitForReadyRead(5000))
        return {};
    const QByteArray pty = machine.readLine().trimmed();
    return pty.startsWith("/dev/") ? pty : QByteArray();
}

void stop_process(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(2000);
}
