/*
 * Posts notifications over D-Bus without waiting and tells one listener what becomes of them. The
 * id in each successful reply goes into m_ours, and later close and action signals, which may
 * concern other programs' notifications, are passed on only for ids found there.
 */
#include "DBusDesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DBusDesktopNotifier::DBusDesktopNotifier(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // These string-based connections are matched at run time, so the slot signatures, quint32
    // included, must stay in step with the signals' D-Bus types.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(quint32, quint32)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onAction(quint32, QString)));
}

bool DBusDesktopNotifier::setup(const QString& appId, const QString& shortcutPolicy)
{
    Q_UNUSED(shortcutPolicy);
    m_appId = appId;
    return true;
}

void DBusDesktopNotifier::show(const QString& title, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!m_appId.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_appId);
    // Argument order and exact integer types form the call's D-Bus signature. The 0 asks for a new
    // notification instead of replacing one, and -1 leaves the display time to the server.
    call << QStringLiteral("Benchly") << quint32(0) << QString() << title << body << QStringList() << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<quint32> reply = *finished;
        if (reply.isError())
            return;
        // Recorded before the listener hears of it, so the id already counts as ours during that
        // call.
        m_ours.insert(reply.value());
        if (m_listener)
            m_listener->onNotificationShown(reply.value());
    });
}

void DBusDesktopNotifier::onClosed(quint32 id, quint32 reason)
{
    Q_UNUSED(reason);
    // Tests and forgets in one step: a repeated close signal for the same id finds nothing and
    // stops here.
    if (!m_ours.remove(id))
        return;
    if (m_listener)
        m_listener->onNotificationClosed(id);
}

void DBusDesktopNotifier::onAction(quint32 id, const QString& actionKey)
{
    if (m_ours.contains(id) && m_listener)
        m_listener->onNotificationAction(id, actionKey);
}
