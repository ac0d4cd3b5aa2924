/*
 * Puts the object on the session bus and turns each incoming Notify into an entry in calls and an
 * id.
 */
#include "FakeNotificationService.h"

namespace {
const char* const kConnectionName = "fake-notifications";
}

FakeNotificationService::FakeNotificationService()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromLatin1(kConnectionName)))
{
    // The name comes last, so a client that finds it can call Notify at once. A step that fails
    // skips the rest and leaves m_registered false.
    m_registered = m_bus.isConnected()
        && m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationService::~FakeNotificationService()
{
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesId, const QString& icon,
                                     const QString& summary, const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int timeout)
{
    Q_UNUSED(replacesId);
    Q_UNUSED(icon);
    Q_UNUSED(timeout);
    calls.append({ appName, summary, body, actions, hints });
    // Counted after the append: the first call gives 40 + 1 = 41, so calls[i] has id 41 + i, even
    // when the caller asked to replace another.
    return 40 + uint(calls.size());
}
