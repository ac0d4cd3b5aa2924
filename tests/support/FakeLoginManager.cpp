/*
 * Exports the manager, its session and its user object through one bus service and answers both
 * lookups with the same session path by way of found().
 */
#include "FakeLoginManager.h"

#include <QVariantMap>

FakeLoginManager::FakeLoginManager()
    : m_service(QStringLiteral("fake-login1"), QStringLiteral("org.freedesktop.login1"))
{
    FakeLoginUser::registerTypes();
    user.setDisplay(QString::fromLatin1(sessionId), QString::fromLatin1(sessionPath));
    // The name is claimed last, and only if all three exports worked, so a client that sees the
    // service finds its objects in place.
    m_registered = m_service.exportObject(QStringLiteral("/org/freedesktop/login1"), this)
        && m_service.exportObject(QString::fromLatin1(sessionPath), &session)
        && m_service.exportObject(QStringLiteral("/org/freedesktop/login1/user/self"), &user) && m_service.claimName();
}

void FakeLoginManager::setLockedHint(bool locked)
{
    // Stored before the signal goes out, so a client that reads the property on hearing it gets
    // the new value.
    session.setLockedHintValue(locked);
    m_service.emitSignal(QString::fromLatin1(sessionPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"),
                         { QStringLiteral("org.freedesktop.login1.Session"),
                           QVariantMap { { QStringLiteral("LockedHint"), locked } }, QStringList() });
}

QDBusObjectPath FakeLoginManager::found()
{
    if (refuseLookups) {
        sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                       QStringLiteral("PID does not belong to any known session"));
        // The error is already the reply to the D-Bus call, so this empty path is not sent.
        return {};
    }
    return QDBusObjectPath(QString::fromLatin1(sessionPath));
}

QDBusObjectPath FakeLoginManager::GetSessionByPID(uint) { return found(); }

QDBusObjectPath FakeLoginManager::GetSession(const QString&) { return found(); }
