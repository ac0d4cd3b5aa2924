#pragma once

#include "platform/IDesktopNotifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).
class DBusDesktopNotifier final : public QObject, public IDesktopNotifier {
    Q_OBJECT
public:
    explicit DBusDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    // No registration is needed on this system: the set-up remembers the identifier, which
    // goes with every notification as its "desktop-entry" hint, and succeeds.
    bool setup(const QString& appId, const QString& shortcutPolicy) override;
    void show(const QString& title, const QString& body) override;
    void setListener(INotificationListener* listener) override { m_listener = listener; }

    QString appId() const { return m_appId; }

private slots:
    void onClosed(quint32 id, quint32 reason);
    void onAction(quint32 id, const QString& actionKey);

private:
    QDBusConnection m_bus;
    QString m_appId;
    INotificationListener* m_listener = nullptr;
    QSet<quint32> m_ours;
};
