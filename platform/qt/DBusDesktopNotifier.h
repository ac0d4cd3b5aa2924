#pragma once

#include "platform/IDesktopNotifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). The service's answer to Notify is
// "shown"; NotificationClosed is "closed"; ActionInvoked with "default" (a click on the
// notification) is "clicked", with any other key "action". Each event goes to the handler of
// its own notification only.
class DBusDesktopNotifier final : public QObject, public IDesktopNotifier {
    Q_OBJECT
public:
    explicit DBusDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus());

    // No registration is needed on this system: the set-up remembers the identifier, which
    // goes with every notification as its "desktop-entry" hint, and succeeds.
    bool setup(const QString& appId, const QString& shortcutPolicy) override;
    void show(const QString& title, const QString& body, NotificationHandler handler = {}) override;

    QString appId() const { return m_appId; }
    // Notifications shown and not yet closed.
    qsizetype openCount() const { return m_open.size(); }

private slots:
    void onClosed(quint32 id, quint32 reason);
    void onAction(quint32 id, const QString& actionKey);

private:
    QDBusConnection m_bus;
    QString m_appId;
    bool m_bodyMarkup = true; // until the service says otherwise
    // The handler of every notification of ours that is still open, by the service's id.
    QHash<quint32, NotificationHandler> m_open;
};
