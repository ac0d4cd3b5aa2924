#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

// One board per user. The first start holds a lock file in the runtime folder and listens on a
// local socket beside it; a later start finds the lock taken, asks the running board over the
// socket to come to the front, and is told to end. A lock left by a process that died is taken
// over.
class SingleInstance final : public QObject {
public:
    // `folder` holds the lock file "benchly.lock" and the socket "benchly.socket".
    explicit SingleInstance(const QString& folder);

    // True when this process is now the board of the user; false when another board runs
    // (it has been asked to come to the front).
    bool claim();
    // Called in the running board when another start asks it to come to the front.
    void setOnActivate(std::function<void()> onActivate) { m_onActivate = std::move(onActivate); }

    // The user's runtime folder ($XDG_RUNTIME_DIR), or the temporary folder where there is none.
    static QString defaultFolder();
    QString socketPath() const { return m_socketPath; }

private:
    void listen();

    QLockFile m_lock;
    QString m_socketPath;
    QLocalServer m_server;
    std::function<void()> m_onActivate;
};
