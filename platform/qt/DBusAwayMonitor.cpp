/*
 * Tracks locks, unlocks and idle time by feeding several D-Bus services, and X11 for idle time,
 * into one shared AwayState. The constructor only subscribes and sends the first lookups; answers
 * arrive later through whenAnswered, on the event loop. The login session is found by a chain of
 * fallbacks that ends in followLoginSession, and m_loginGeneration discards answers that belong to
 * an earlier login manager. Session services switch presence flags, and an idle query walks the
 * sources in a fixed order until one gives a value. Code that changes a flag or the followed
 * session must call noteSources afterwards, or listeners keep an outdated picture.
 */
#include "DBusAwayMonitor.h"

#include "XScreenSaverIdle.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <unistd.h>

namespace {

const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLoginSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kLoginUserSelfPath = QStringLiteral("/org/freedesktop/login1/user/self");
const QString kLoginUserInterface = QStringLiteral("org.freedesktop.login1.User");
const QString kLockedHint = QStringLiteral("LockedHint");

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

const QString kMutterService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kMutterPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kMutterInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A bus that does not answer within this is asked again at the next poll.
constexpr int kCallTimeoutMs = 3'000;

// Runs `done` with the finished call, from the event loop, unless `context` is gone by then.
template <typename Done> void whenAnswered(QObject* context, const QDBusPendingCall& call, Done done)
{
    // The watcher is a child of the context, so it is destroyed together with it and a pending
    // answer then never reaches the callback. Callbacks may therefore use the context without
    // checking that it still exists.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) mutable {
                         // Deletion is deferred to the event loop because the watcher is still
                         // emitting its signal here, and the callback on the next line still reads
                         // from it.
                         finished->deleteLater();
                         done(*finished);
                     });
}

QDBusPendingCall callAsync(QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                           const QString& method, const QVariantList& arguments = {})
{
    // Returns as soon as the message is queued. A service that stays silent shows up later as an
    // error reply, so callers handle a timeout in the same place as any other failure.
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.asyncCall(message, kCallTimeoutMs);
}

QDBusPendingCall getProperty(QDBusConnection& bus, const QString& service, const QString& path,
                             const QString& interface, const QString& name)
{
    // The Get reply wraps the value in a variant, which is why callers read a QDBusPendingReply of
    // QDBusVariant and then unwrap it with variant().
    return callAsync(bus, service, path, kPropertiesInterface, QStringLiteral("Get"), { interface, name });
}

// A service that did not answer in time may answer the next time; any other error is a refusal.
bool isRefusal(const QDBusError& error)
{
    // An unknown method, for example, gives true and rules the source out, while NoReply gives
    // false and leaves it in use for the next query. A call without an error has an invalid
    // QDBusError and is no refusal.
    return error.isValid() && error.type() != QDBusError::NoReply && error.type() != QDBusError::Timeout
        && error.type() != QDBusError::TimedOut;
}

} // namespace

DBusAwayMonitor::DBusAwayMonitor(QDBusConnection systemBus, QDBusConnection sessionBus, bool useX11, QObject* parent)
    : QObject(parent)
    , m_system(std::move(systemBus))
    , m_session(std::move(sessionBus))
    , m_useX11(useX11)
{
    // Each bus is optional: without a connection its watcher is never created and its sources keep
    // their initial state of not present.
    if (m_system.isConnected()) {
        m_loginWatcher
            = new QDBusServiceWatcher(kLoginService, m_system, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_loginWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    // Runs when the service starts, ends or is replaced. The old session is
                    // dropped in each case, since its path and subscriptions belong to the
                    // previous owner; an empty new owner means the service is gone and there is
                    // nothing to look up.
                    dropLoginSession();
                    if (!owner.isEmpty())
                        findLoginSession();
                    // The new lookup has only been sent at this point, so lock reporting can be
                    // told as lost now and as available again once followLoginSession runs.
                    noteSources();
                    emit sourcesChecked();
                });
        findLoginSession();
    }
    if (m_session.isConnected()) {
        // One watcher serves both names; the name passed to the slot decides which flags change.
        m_sessionWatcher = new QDBusServiceWatcher(this);
        m_sessionWatcher->setConnection(m_session);
        m_sessionWatcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        m_sessionWatcher->setWatchedServices({ kScreenSaverService, kMutterService });
        connect(m_sessionWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString& name, const QString&, const QString& owner) {
                    setSessionServicePresent(name, !owner.isEmpty());
                });
        // Followed through the service's name, so also once it starts later.
        m_session.connect(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface, QStringLiteral("ActiveChanged"),
                          this, SLOT(onScreenSaverActiveChanged(bool)));
        // The watcher reports only changes of owner, so services that were running before it was
        // set up have to be asked for. This comes after the subscription, so that a start in
        // between is not missed.
        checkSessionService(kScreenSaverService);
        checkSessionService(kMutterService);
    }
    // Records the starting point without telling anyone. No bus answer has been handled yet, so
    // lock is false here and idle can be true only through X11; the first answer that changes this
    // makes noteSources report it.
    m_toldIdle = canMeasureIdle();
    m_toldLock = canReportLock();
}

DBusAwayMonitor::~DBusAwayMonitor() = default;

// The login session counts once its path is known, not as soon as the login manager is present.
// Mutter is left out because it supplies idle time only.
bool DBusAwayMonitor::canReportLock() const { return !m_loginSession.isEmpty() || m_screenSaverPresent; }

bool DBusAwayMonitor::canMeasureIdle() const
{
    // A bus source counts while it is present and has not refused the call. With the screen saver
    // refusing and Mutter present the result is still true.
    return (m_screenSaverPresent && !m_screenSaverIdleRefused) || (m_mutterPresent && !m_mutterIdleRefused)
        || (m_useX11 && XScreenSaverIdle::isAvailable());
}

void DBusAwayMonitor::noteSources()
{
    const bool lock = canReportLock();
    const bool idle = canMeasureIdle();
    // Compares the combined abilities, not the single sources: if the screen saver goes away while
    // a login session is followed, lock stays true and this part causes no notification.
    if (lock == m_toldLock && idle == m_toldIdle)
        return;
    // Stored before the listeners are told, so that a nested call made during the notification
    // compares against the new values.
    m_toldLock = lock;
    m_toldIdle = idle;
    m_state.sourcesChanged();
}

// --- the login manager ----------------------------------------------------------------------

void DBusAwayMonitor::findLoginSession() { askSessionByPid(); }

void DBusAwayMonitor::askSessionByPid()
{
    // Remembers which login manager the question belongs to. If it was sent at generation 0 and
    // the service restarts, dropLoginSession raises the counter to 1 and the late answer is
    // ignored, so two lookups cannot both pick a session.
    const int generation = m_loginGeneration;
    // The cast fixes the D-Bus type: the method expects an unsigned 32-bit number, and a plain pid
    // would be sent as a signed one.
    const QDBusPendingCall call = callAsync(m_system, kLoginService, kLoginManagerPath, kLoginManagerInterface,
                                            QStringLiteral("GetSessionByPID"), { quint32(::getpid()) });
    whenAnswered(this, call, [this, generation](const QDBusPendingCall& answered) {
        if (generation != m_loginGeneration)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = answered;
        if (reply.isError()) {
            // Started from a desktop's service manager, a program is outside the login session.
            askSessionById();
            return;
        }
        followLoginSession(reply.value().path());
    });
}

void DBusAwayMonitor::askSessionById()
{
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    // An unset variable and an empty one are treated alike; both skip straight to the last
    // fallback.
    if (id.isEmpty()) {
        askUserDisplay();
        return;
    }
    const int generation = m_loginGeneration;
    const QDBusPendingCall call = callAsync(m_system, kLoginService, kLoginManagerPath, kLoginManagerInterface,
                                            QStringLiteral("GetSession"), { id });
    whenAnswered(this, call, [this, generation](const QDBusPendingCall& answered) {
        if (generation != m_loginGeneration)
            return;
        const QDBusPendingReply<QDBusObjectPath> reply = answered;
        if (reply.isError())
            askUserDisplay();
        else
            followLoginSession(reply.value().path());
    });
}

void DBusAwayMonitor::askUserDisplay()
{
    const int generation = m_loginGeneration;
    const QDBusPendingCall call
        = getProperty(m_system, kLoginService, kLoginUserSelfPath, kLoginUserInterface, QStringLiteral("Display"));
    whenAnswered(this, call, [this, generation](const QDBusPendingCall& answered) {
        if (generation != m_loginGeneration)
            return;
        const QDBusPendingReply<QDBusVariant> reply = answered;
        QString path;
        if (!reply.isError()) {
            // (so): the session's id and its object path; "/" when the user has no display.
            const QDBusArgument display = reply.value().variant().value<QDBusArgument>();
            // Any other kind of value leaves the path empty and so counts as having no display;
            // reading is only attempted on a real structure.
            if (display.currentType() == QDBusArgument::StructureType) {
                QString id;
                QDBusObjectPath object;
                display.beginStructure();
                display >> id >> object;
                display.endStructure();
                // The id decides, not the path: without a display the path is "/", which is not
                // empty and would otherwise be followed as a session.
                if (!id.isEmpty())
                    path = object.path();
            }
        }
        // The end of the fallback chain. No session was set, so what can be reported is unchanged
        // and only the end of the check is signalled.
        if (path.isEmpty())
            emit sourcesChecked();
        else
            followLoginSession(path);
    });
}

void DBusAwayMonitor::followLoginSession(const QString& path)
{
    m_loginSession = path;
    // The signals are subscribed before LockedHint is read below, so a lock that happens between
    // the two steps still arrives. The SLOT texts must match the slot declarations, as they are
    // resolved by name at run time.
    m_system.connect(kLoginService, path, kLoginSessionInterface, QStringLiteral("Lock"), this, SLOT(onLoginLock()));
    m_system.connect(kLoginService, path, kLoginSessionInterface, QStringLiteral("Unlock"), this,
                     SLOT(onLoginUnlock()));
    m_system.connect(kLoginService, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onLoginPropertiesChanged(QString, QVariantMap, QStringList)));
    // Setting the path has made canReportLock true, which listeners learn here without waiting for
    // the LockedHint answer.
    noteSources();
    // A session that is locked already. (An unlocked one says nothing: another source may
    // have seen the lock.)
    const int generation = m_loginGeneration;
    whenAnswered(this, getProperty(m_system, kLoginService, path, kLoginSessionInterface, kLockedHint),
                 [this, generation](const QDBusPendingCall& answered) {
                     if (generation != m_loginGeneration)
                         return;
                     const QDBusPendingReply<QDBusVariant> reply = answered;
                     if (!reply.isError() && reply.value().variant().toBool())
                         m_state.locked();
                     // Sent after a failed read as well, so the signal marks the end of the lookup
                     // and not its success.
                     emit sourcesChecked();
                 });
}

void DBusAwayMonitor::dropLoginSession()
{
    // Raised even when no session is followed, because a lookup may still be under way and its
    // answer must not be accepted any more.
    ++m_loginGeneration;
    if (m_loginSession.isEmpty())
        return;
    // Clears the member first and keeps the path in a local, since disconnect needs the same
    // service, path, interface, name and slot that connect was given.
    const QString path = std::exchange(m_loginSession, QString());
    m_system.disconnect(kLoginService, path, kLoginSessionInterface, QStringLiteral("Lock"), this, SLOT(onLoginLock()));
    m_system.disconnect(kLoginService, path, kLoginSessionInterface, QStringLiteral("Unlock"), this,
                        SLOT(onLoginUnlock()));
    m_system.disconnect(kLoginService, path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(onLoginPropertiesChanged(QString, QVariantMap, QStringList)));
}

void DBusAwayMonitor::applyLockedHint(bool locked)
{
    // Passes both values on, unlike the first read in followLoginSession: here the hint is known
    // to have changed, so false is a real unlock.
    if (locked)
        m_state.locked();
    else
        m_state.unlocked();
}

void DBusAwayMonitor::onLoginLock() { m_state.locked(); }

void DBusAwayMonitor::onLoginUnlock() { m_state.unlocked(); }

void DBusAwayMonitor::onLoginPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                               const QStringList& invalidated)
{
    // The signal covers every interface of the session object, so changes that belong to another
    // one are skipped.
    if (interface != kLoginSessionInterface)
        return;
    // A service may send the new value along or just name the property as invalidated. In the
    // second case the value has to be fetched, again guarded by the generation.
    if (changed.contains(kLockedHint)) {
        applyLockedHint(changed.value(kLockedHint).toBool());
    } else if (invalidated.contains(kLockedHint) && !m_loginSession.isEmpty()) {
        const int generation = m_loginGeneration;
        whenAnswered(this, getProperty(m_system, kLoginService, m_loginSession, kLoginSessionInterface, kLockedHint),
                     [this, generation](const QDBusPendingCall& answered) {
                         const QDBusPendingReply<QDBusVariant> reply = answered;
                         if (generation == m_loginGeneration && !reply.isError())
                             applyLockedHint(reply.value().variant().toBool());
                     });
    }
}

// --- the session bus's services ---------------------------------------------------------------

void DBusAwayMonitor::checkSessionService(const QString& name)
{
    // Asks the bus itself, not the service, so the question does not depend on the service being
    // there. An error counts as not present.
    const QDBusPendingCall call
        = callAsync(m_session, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), { name });
    whenAnswered(this, call, [this, name](const QDBusPendingCall& answered) {
        const QDBusPendingReply<bool> reply = answered;
        setSessionServicePresent(name, !reply.isError() && reply.value());
    });
}

void DBusAwayMonitor::setSessionServicePresent(const QString& name, bool present)
{
    if (name == kScreenSaverService) {
        m_screenSaverPresent = present;
        // A service that has just appeared may be a different instance from the one that refused,
        // so it gets a new chance at the next idle query.
        m_screenSaverIdleRefused = false;
        if (present) {
            // A screen saver that is on already. (One that is off says nothing, as above.)
            whenAnswered(this,
                         callAsync(m_session, kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                   QStringLiteral("GetActive")),
                         [this](const QDBusPendingCall& answered) {
                             const QDBusPendingReply<bool> reply = answered;
                             if (!reply.isError() && reply.value())
                                 m_state.locked();
                         });
        }
    } else if (name == kMutterService) {
        m_mutterPresent = present;
        m_mutterIdleRefused = false;
    }
    noteSources();
    // Sent on every call, while noteSources stays silent when the combined abilities are the same.
    emit sourcesChecked();
}

void DBusAwayMonitor::onScreenSaverActiveChanged(bool active)
{
    if (active)
        m_state.locked();
    else
        m_state.unlocked();
}

// --- the idle time ----------------------------------------------------------------------------

DBusAwayMonitor::IdleSource DBusAwayMonitor::next(IdleSource source)
{
    // Defines the order of preference. X11 leads to None, which ends the search.
    switch (source) {
    case IdleSource::ScreenSaver: return IdleSource::Mutter;
    case IdleSource::Mutter: return IdleSource::X11;
    default: return IdleSource::None;
    }
}

// With no usable bus source the answer is given before this returns; otherwise it comes later from
// the event loop. If the monitor is destroyed while a call is pending, the answer is never given.
void DBusAwayMonitor::queryIdle(IdleAnswer answer) { tryIdle(IdleSource::ScreenSaver, std::move(answer)); }

void DBusAwayMonitor::tryIdle(IdleSource source, IdleAnswer answer)
{
    // Each branch either answers or moves the callback on to one successor, so it is used once.
    // Example: screen saver absent and Mutter present goes from ScreenSaver to Mutter and waits
    // there; if that call fails, X11 is tried, and None finally answers with no value.
    switch (source) {
    case IdleSource::ScreenSaver:
        if (!m_screenSaverPresent || m_screenSaverIdleRefused)
            return tryIdle(next(source), std::move(answer));
        return askIdleOnBus(source,
                            callAsync(m_session, kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                      QStringLiteral("GetSessionIdleTime")),
                            m_screenSaverIdleRefused, std::move(answer));
    case IdleSource::Mutter:
        if (!m_mutterPresent || m_mutterIdleRefused)
            return tryIdle(next(source), std::move(answer));
        return askIdleOnBus(
            source, callAsync(m_session, kMutterService, kMutterPath, kMutterInterface, QStringLiteral("GetIdletime")),
            m_mutterIdleRefused, std::move(answer));
    case IdleSource::X11:
        if (m_useX11) {
            // No value here means the X server could not tell, and the search goes on to None.
            if (const auto idle = XScreenSaverIdle::idleTime())
                return answer(idle);
        }
        return tryIdle(next(source), std::move(answer));
    case IdleSource::None: answer(std::nullopt); return;
    }
}

void DBusAwayMonitor::askIdleOnBus(IdleSource source, const QDBusPendingCall& call, bool& refused, IdleAnswer answer)
{
    // The flag is held by reference until the answer arrives, so it must be a member of this
    // object and never a local. The lambda is mutable because the callback is moved on to the next
    // source on failure.
    whenAnswered(this, call,
                 [this, source, &refused, answer = std::move(answer)](const QDBusPendingCall& answered) mutable {
                     // Milliseconds, as an unsigned integer of 32 (screen saver) or 64 bits (GNOME).
                     const QDBusPendingReply<> reply = answered;
                     // The reply is left untyped so that both integer widths are accepted; a typed
                     // reply would turn the other width into an error. A value of 90000 becomes 90
                     // seconds.
                     if (!reply.isError())
                         return answer(std::chrono::milliseconds(reply.reply().arguments().value(0).toULongLong()));
                     if (isRefusal(reply.error())) {
                         refused = true;
                         // A refusal can take away the last idle source, so the listeners may need
                         // to hear of it. A timeout leaves the flag alone and only this query
                         // moves on.
                         noteSources();
                     }
                     tryIdle(next(source), std::move(answer));
                 });
}
