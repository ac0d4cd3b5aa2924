/*
 * Shows notifications by sending Notify and routes the service's later signals back to the right
 * handler. The id in the Notify reply links the two: show stores the handler under it, and
 * onAction and onClosed look it up. Nothing waits for the bus, so results reach a handler from the
 * event loop. Call setup before show if notifications are to carry the application's identifier.
 */
#include "DBusDesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification itself invokes.
const QString kDefaultAction = QStringLiteral("default");

void deliver(const NotificationHandler& handler, NotificationEvent event, const QString& actionKey = {})
{
    // Handlers are optional, and calling an empty std::function would throw.
    if (handler)
        handler(event, actionKey);
}
} // namespace

DBusDesktopNotifier::DBusDesktopNotifier(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    // These signals can concern other programs' notifications too; the slots filter them by
    // looking the id up in m_open.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(quint32, quint32)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onAction(quint32, QString)));
}

bool DBusDesktopNotifier::setup(const QString& appId, const QString& shortcutPolicy)
{
    Q_UNUSED(shortcutPolicy);
    m_appId = appId;
    // Whether the service reads markup in the body decides how a body is passed as plain text.
    const QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // If the question fails, the flag keeps its initial true and bodies continue to be
        // escaped.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
    // Returns before the capabilities are known; a notification shown in the meantime uses the
    // initial value of m_bodyMarkup.
    return true;
}

void DBusDesktopNotifier::show(const QString& title, const QString& body, NotificationHandler handler)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    if (!m_appId.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_appId);
    // A service that reads markup in the body gets the text escaped, so it shows as written.
    // (The summary is always plain text.)
    const QString plainBody = m_bodyMarkup ? body.toHtmlEscaped() : body;
    // The default action makes a click on the notification reach us.
    const QStringList actions { kDefaultAction, QStringLiteral("Show") };
    // The order and integer types must match Notify's signature. The 0 asks for a new notification
    // instead of replacing one, and -1 leaves the display time to the service.
    call << QStringLiteral("Benchly") << quint32(0) << QString() << title << plainBody << actions << hints
         << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, handler = std::move(handler)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<quint32> reply = *finished;
                // On failure there is no id to store, so the handler is dropped without receiving
                // an event.
                if (reply.isError())
                    return;
                m_open.insert(reply.value(), handler);
                deliver(handler, NotificationEvent::Shown);
            });
}

void DBusDesktopNotifier::onClosed(quint32 id, quint32 reason)
{
    Q_UNUSED(reason);
    const auto it = m_open.constFind(id);
    if (it == m_open.constEnd())
        return;
    // Copied because erasing destroys the stored handler. The entry goes first, so openCount is
    // already lower when the handler runs.
    const NotificationHandler handler = *it;
    m_open.erase(it);
    deliver(handler, NotificationEvent::Closed);
}

void DBusDesktopNotifier::onAction(quint32 id, const QString& actionKey)
{
    const auto it = m_open.constFind(id);
    if (it == m_open.constEnd())
        return;
    const NotificationHandler handler = *it;
    // The entry stays in place, as the notification is only forgotten when its closing is
    // signalled. The key "default" gives Clicked; a key such as "reply" would give Action.
    deliver(handler, actionKey == kDefaultAction ? NotificationEvent::Clicked : NotificationEvent::Action, actionKey);
}
