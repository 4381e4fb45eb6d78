#pragma once
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One running copy per user. The first copy holds a lock named "HarbeckMutex" and
// listens on a local socket of that name; a later copy asks it, over the socket,
// to restore and raise its window, then ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = QString());
    ~SingleInstance() override;

    // True when this process is the first copy. Otherwise the running copy has been
    // asked to raise its window.
    bool acquire();
    static QString default_folder();

signals:
    // In the first copy: a later copy asks for the window.
    void raise_requested();

private:
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
