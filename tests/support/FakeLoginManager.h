#pragma once

#include "FakeBusService.h"
#include "FakeLoginSession.h"
#include "FakeLoginUser.h"

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>

// Plays the login manager (org.freedesktop.login1) on the private bus, which stands in for the
// system bus: the manager finds the one session by process or by id (unless told to refuse),
// the session locks and unlocks (signals and LockedHint), and the user object names the session
// as its display.
class FakeLoginManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    static constexpr const char* sessionPath = "/org/freedesktop/login1/session/_31";
    static constexpr const char* sessionId = "31";

    FakeLoginManager();

    bool isRegistered() const { return m_registered; }
    // Lookups by process and by id fail, as for a program outside the login session.
    bool refuseLookups = false;

    // The Lock and Unlock signals, which a locker acts on.
    void emitLock() { emit session.Lock(); }
    void emitUnlock() { emit session.Unlock(); }
    // The locker's report: LockedHint changes (PropertiesChanged with the value).
    void setLockedHint(bool locked);

    FakeLoginSession session;
    FakeLoginUser user;

public slots:
    QDBusObjectPath GetSessionByPID(uint pid);
    QDBusObjectPath GetSession(const QString& id);

private:
    QDBusObjectPath found();

    FakeBusService m_service;
    bool m_registered = false;
};
