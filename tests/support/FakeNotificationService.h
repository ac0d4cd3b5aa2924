#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Plays org.freedesktop.Notifications on a connection of its own to the session bus (a
// private bus under dbus-run-session): records every Notify call and answers ids 41, 42, ...
// A test emits NotificationClosed and ActionInvoked as the desktop would.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    FakeNotificationService();
    ~FakeNotificationService() override;

    // Whether the service is on the bus under its well-known name.
    bool isRegistered() const { return m_registered; }

    QList<Call> calls;

public slots:
    QStringList GetCapabilities() { return { "body", "actions" }; }
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};
