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
