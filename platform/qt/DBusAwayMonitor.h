#pragma once

#include "platform/AwayState.h"
#include "platform/IAwayMonitor.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusPendingCall;
class QDBusServiceWatcher;

// Locks, unlocks and the idle time on Linux desktops, from every source that is there:
// - the login manager (org.freedesktop.login1 on the system bus): the session's Lock and Unlock
//   signals and its LockedHint property. The session is the one of this process, else the one
//   named by XDG_SESSION_ID, else the user's graphical session;
// - the screen saver (org.freedesktop.ScreenSaver on the session bus): ActiveChanged, and
//   GetSessionIdleTime for the idle time;
// - GNOME's idle monitor (org.gnome.Mutter.IdleMonitor on the session bus), GetIdletime;
// - the X server's MIT-SCREEN-SAVER extension, when the application runs on X11.
// The idle time comes from the first of the last three that answers; a service that refuses
// the call is not asked again until it comes back. Services that start or end later are
// followed. Nothing here waits for a bus: every call is answered from the event loop.
class DBusAwayMonitor final : public QObject, public IAwayMonitor {
    Q_OBJECT
public:
    // useX11: whether the X server's idle time may be asked (tests switch it off).
    explicit DBusAwayMonitor(QDBusConnection systemBus = QDBusConnection::systemBus(),
                             QDBusConnection sessionBus = QDBusConnection::sessionBus(), bool useX11 = true,
                             QObject* parent = nullptr);
    ~DBusAwayMonitor() override;

    bool canReportLock() const override;
    bool canMeasureIdle() const override;
    bool isLocked() const override { return m_state.isLocked(); }
    void queryIdle(IdleAnswer answer) override;
    void addListener(IAwayListener* listener) override { m_state.add(listener); }
    void removeListener(IAwayListener* listener) override { m_state.remove(listener); }

    // The object path of the login manager's session that is followed; empty while none is.
    QString loginSession() const { return m_loginSession; }

signals:
    // The sources were looked at again (after the start and after a service came or went);
    // tests wait for it.
    void sourcesChecked();

private slots:
    void onLoginLock();
    void onLoginUnlock();
    void onLoginPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onScreenSaverActiveChanged(bool active);

private:
    enum class IdleSource {
        ScreenSaver,
        Mutter,
        X11,
        None
    };

    // The login manager's session: by this process, by XDG_SESSION_ID, by the user's display.
    void findLoginSession();
    void askSessionByPid();
    void askSessionById();
    void askUserDisplay();
    void followLoginSession(const QString& path);
    void dropLoginSession();
    void applyLockedHint(bool locked);

    void checkSessionService(const QString& name);
    void setSessionServicePresent(const QString& name, bool present);

    void tryIdle(IdleSource source, IdleAnswer answer);
    // Takes the idle time from the answer to `call`; a refusal marks the source with `refused`
    // and the next source is tried.
    void askIdleOnBus(IdleSource source, const QDBusPendingCall& call, bool& refused, IdleAnswer answer);
    static IdleSource next(IdleSource source);
    // Tells the listeners when what can be reported has changed since the last time.
    void noteSources();

    QDBusConnection m_system;
    QDBusConnection m_session;
    bool m_useX11;
    AwayState m_state;
    QDBusServiceWatcher* m_loginWatcher = nullptr;
    QDBusServiceWatcher* m_sessionWatcher = nullptr;
    QString m_loginSession;
    // Increased whenever the login manager comes or goes, so that late answers are dropped.
    int m_loginGeneration = 0;
    bool m_screenSaverPresent = false;
    bool m_mutterPresent = false;
    bool m_screenSaverIdleRefused = false;
    bool m_mutterIdleRefused = false;
    bool m_toldLock = false;
    bool m_toldIdle = false;
};
