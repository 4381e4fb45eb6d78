/*
 * Helpers for tests that run the built command-line tool as a child process. They read and write
 * whole files in a temporary folder, start the tool in a given working folder (in its simulated
 * machine mode, reading the pseudo-terminal path it prints first), and wait with time limits for
 * text on its stderr or for it to exit. The wait helpers append to a caller-held buffer, so stderr
 * gathered by one call is still seen by the next.
 */
#include "support/cli_machine.h"

#include <QElapsedTimer>
#include <QFile>

bool TempFolder::write(const QString& name, const QByteArray& data) const
{
    QFile f(path(name));
    // True only when the whole buffer went down; a short write counts as failure.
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
    // The first stdout line, trimmed, is taken as the pseudo-terminal path; anything not starting
    // with "/dev/" gives an empty result.
    return pty.startsWith("/dev/") ? pty : QByteArray();
}

void stop_process(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(2000);
}

bool start_cli_in(QProcess& cli, const QString& folder, const QStringList& args)
{
    cli.setWorkingDirectory(folder);
    cli.start(QStringLiteral(VELMORA_CLI_PATH), args);
    return cli.waitForStarted(5000);
}

bool wait_for_stderr(QProcess& cli, QByteArray& seen, const QByteArray& text, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // Polls in 50 ms steps, stopping once the text is seen, the time is up, or the tool has ended.
    while (!seen.contains(text) && clock.elapsed() < timeout_ms && cli.state() != QProcess::NotRunning) {
        cli.waitForReadyRead(50);
        seen += cli.readAllStandardError();
    }
    // One more read after the loop picks up stderr written just before the tool ended.
    seen += cli.readAllStandardError();
    return seen.contains(text);
}

int wait_for_exit(QProcess& cli, QByteArray& seen, int timeout_ms)
{
    // A tool that has already ended skips the wait; one still running after the timeout gives -1.
    if (cli.state() != QProcess::NotRunning && !cli.waitForFinished(timeout_ms))
        return -1;
    seen += cli.readAllStandardError();
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}
