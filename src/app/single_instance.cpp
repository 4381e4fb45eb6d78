/*
 * Keeps one running copy per runtime folder. acquire takes a lock file there. If the lock is free,
 * this copy keeps it and listens on a local socket at the same base path, emitting raise_requested
 * for each message containing the request word. If the lock is held, acquire sends that request to
 * the socket and returns false. Lock and server stay members, so they are held until the object is
 * destroyed.
 */
#include "app/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
const char* const lock_name = "HarbeckMutex";
const QByteArray raise_request = QByteArrayLiteral("raise\n");
} // namespace

QString SingleInstance::default_folder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty runtime location falls back to the system temp folder.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

// An empty argument means default_folder(), so callers never store an empty folder.
SingleInstance::SingleInstance(QString folder) : folder_(folder.isEmpty() ? default_folder() : std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    const QString base = QDir(folder_).filePath(QString::fromLatin1(lock_name));
    lock_ = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0); // a lock whose process is gone is stale at once
    // tryLock(0) returns at once. When the holder does not accept within one second, nothing is
    // sent and the result is still false.
    if (!lock_->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(base);
        if (socket.waitForConnected(1000)) {
            socket.write(raise_request);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    QLocalServer::removeServer(base); // a socket left by a copy that died
    server_->listen(base);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection, since one newConnection can stand for several clients.
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("raise"))
                    emit raise_requested();
            });
            // Each accepted socket deletes itself on disconnect, so the server keeps no list of
            // clients.
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}
