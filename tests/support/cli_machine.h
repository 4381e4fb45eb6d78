#pragma once
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder with whole-file helpers, for tests that run the built tools.
struct TempFolder {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    bool write(const QString& name, const QByteArray& data) const;
    QByteArray read(const QString& name) const;
};

// Starts `velmora-cli machine ARGS` in `folder` and returns the pseudo-terminal path it
// prints first; empty when it did not start.
QByteArray start_simulated_machine(QProcess& machine, const QString& folder, const QStringList& args);
// Ends a tool that is still running.
void stop_process(QProcess& process);

// Starts `velmora-cli ARGS` in `folder`; false when it did not start.
bool start_cli_in(QProcess& cli, const QString& folder, const QStringList& args);
// Waits until the tool has written `text` on stderr (gathered into `seen`), or has
// ended, or the time is up; whether the text came.
bool wait_for_stderr(QProcess& cli, QByteArray& seen, const QByteArray& text, int timeout_ms);
// Waits for the tool to end, gathering its stderr into `seen`; its exit code, or -1
// when it did not end in time or crashed.
int wait_for_exit(QProcess& cli, QByteArray& seen, int timeout_ms);
