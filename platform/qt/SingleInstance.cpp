#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include <iostream>

namespace {
constexpr int kAskTimeoutMs = 2000;
const char kActivate[] = "activate\n";
} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : m_lock(QDir(folder).filePath(QStringLiteral("benchly.lock")))
    , m_socketPath(QDir(folder).filePath(QStringLiteral("benchly.socket")))
{
    // Only a lock whose process is gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

QString SingleInstance::defaultFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

bool SingleInstance::claim()
{
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    if (m_lock.tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // The folder cannot hold a lock (no permission, no space): better two boards than none.
        std::cerr << "benchly: cannot lock " << m_socketPath.toLocal8Bit().constData() << "; starting anyway\n";
        return true;
    }
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(kAskTimeoutMs)) {
        socket.write(kActivate);
        socket.waitForBytesWritten(kAskTimeoutMs);
        socket.disconnectFromServer();
    }
    return false;
}

void SingleInstance::listen()
{
    // A socket file left by a board that died would make listen() fail; the lock says it is ours.
    QLocalServer::removeServer(m_socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server.listen(m_socketPath)) {
        std::cerr << "benchly: cannot listen on " << m_socketPath.toLocal8Bit().constData() << ": "
                  << m_server.errorString().toLocal8Bit().constData() << "\n";
        return;
    }
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().contains("activate"))
                    return;
                if (m_onActivate)
                    m_onActivate();
            });
        }
    });
}
