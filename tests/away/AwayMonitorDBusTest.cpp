// The Linux away monitor against fake desktop services on a private bus (standing in for both
// the system and the session bus): which sources it finds, how each reports locks (once, however
// many report the same lock), and where the idle time comes from.
#include "support/FakeLoginManager.h"
#include "support/FakeMutterIdleMonitor.h"
#include "support/FakeScreenSaver.h"

#include "platform/IAwayListener.h"
#include "platform/qt/DBusAwayMonitor.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Keeps the callbacks as words in the order they arrive, so a test compares the whole sequence: a
// repeated or extra event fails it just as a missing one does.
class RecordingListener final : public IAwayListener {
public:
    void onSessionLocked() override { events << "locked"; }
    void onSessionUnlocked() override { events << "unlocked"; }
    void onAwaySourcesChanged() override { events << "sources"; }
    QStringList events;
};

class AwayMonitorDBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session is found by process, or through the user's display; never by an id of
        // the machine that runs the tests.
        m_sessionId = qgetenv("XDG_SESSION_ID");
        // Has to be gone before a test constructs its monitor, and stays unset until TearDown.
        qunsetenv("XDG_SESSION_ID");
    }
    void TearDown() override
    {
        // The listener is declared after the monitor and would be destroyed before it. Resetting
        // here ends the monitor while the listener it was given still exists.
        monitor.reset();
        // A null value means the variable was not set before and stays unset; one that was set but
        // empty is not null and is put back as empty.
        if (!m_sessionId.isNull())
            qputenv("XDG_SESSION_ID", m_sessionId);
    }

    // A monitor on the private bus, once it has looked at `checks` sources.
    void startMonitor(int checks)
    {
        monitor = std::make_unique<DBusAwayMonitor>(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(),
                                                    /*useX11=*/false);
        // The spy counts only what is emitted after this line, so the wait relies on the checks
        // finishing later, while qWaitFor runs the event loop.
        QSignalSpy checked(monitor.get(), &DBusAwayMonitor::sourcesChecked);
        ASSERT_TRUE(QTest::qWaitFor([&] { return checked.count() >= checks; }, 5000)) << checked.count();
        // Added only after the first checks, so `events` holds no trace of the start-up and a
        // later "sources" is a real change.
        monitor->addListener(&listener);
    }

    std::optional<std::chrono::milliseconds> idle()
    {
        // The outer optional tells whether the callback has run, the inner one is its answer. An
        // answer of "no idle time" therefore ends the wait at once, while a timeout also returns
        // nullopt but fails the expectation above the return.
        std::optional<std::optional<std::chrono::milliseconds>> answer;
        monitor->queryIdle([&](std::optional<std::chrono::milliseconds> value) { answer = value; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(std::nullopt);
    }

    std::unique_ptr<DBusAwayMonitor> monitor;
    RecordingListener listener;

private:
    QByteArray m_sessionId;
};

// The login manager's session, the screen saver and GNOME's idle monitor each answer once.
constexpr int kAllChecks = 3;

TEST_F(AwayMonitorDBusTest, WithoutAnyServiceNothingCanBeReported)
{
    // An absent service has to count as a finished check too: with no fake on the bus, all three
    // signals must still come or this times out.
    startMonitor(kAllChecks);
    EXPECT_FALSE(monitor->canReportLock());
    EXPECT_FALSE(monitor->canMeasureIdle());
    EXPECT_FALSE(monitor->isLocked());
    EXPECT_EQ(monitor->loginSession(), "");
    EXPECT_EQ(idle(), std::nullopt);
}

TEST_F(AwayMonitorDBusTest, EveryLockIsReportedOnceWhicheverSourcesSeeIt)
{
    FakeLoginManager login;
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(login.isRegistered() && screenSaver.isRegistered()) << "no session bus: run under dbus-run-session";
    startMonitor(kAllChecks);
    ASSERT_EQ(monitor->loginSession(), FakeLoginManager::sessionPath);
    EXPECT_TRUE(monitor->canReportLock());

    struct Case {
        const char* name;
        std::function<void()> lock;
        std::function<void()> unlock;
    };
    const Case cases[] = {
        { "Lock and Unlock", [&] { login.emitLock(); }, [&] { login.emitUnlock(); } },
        { "LockedHint", [&] { login.setLockedHint(true); }, [&] { login.setLockedHint(false); } },
        { "ActiveChanged", [&] { screenSaver.setActive(true); }, [&] { screenSaver.setActive(false); } },
        { "all of them",
          [&] {
              login.emitLock();
              login.setLockedHint(true);
              screenSaver.setActive(true);
          },
          [&] {
              screenSaver.setActive(false);
              login.setLockedHint(false);
              login.emitUnlock();
          } },
    };
    // One listener and one monitor serve all the cases, so each case must leave the monitor
    // unlocked for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.events.clear();
        c.lock();
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->isLocked(); }, 5000));
        // isLocked() turns true with the first report. The extra 100 ms give reports from the
        // other sources time to arrive, so that a second "locked" would show up in the events.
        QTest::qWait(100);
        c.unlock();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor->isLocked(); }, 5000));
        QTest::qWait(100);
        EXPECT_EQ(listener.events, QStringList({ "locked", "unlocked" }));
    }
    // An unlock without a lock is no news.
    listener.events.clear();
    login.emitUnlock();
    QTest::qWait(100);
    EXPECT_EQ(listener.events, QStringList());
}

TEST_F(AwayMonitorDBusTest, ASessionLockedAlreadyAtTheStartIsKnown)
{
    // The fakes are new in each round, so only one source is locked at a time and each must be
    // enough by itself.
    for (const bool byLogin : { true, false }) {
        SCOPED_TRACE(byLogin ? "LockedHint" : "screen saver active");
        FakeLoginManager login;
        FakeScreenSaver screenSaver;
        if (byLogin)
            login.session.setLockedHintValue(true);
        else
            screenSaver.setActive(true);
        // The lock is in place before the monitor exists and nothing changes afterwards, so the
        // monitor has to learn the state by itself.
        startMonitor(kAllChecks);
        EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->isLocked(); }, 5000));
        monitor.reset();
    }
}

// A program that the desktop's service manager started is in no login session of its own: the
// user's graphical session stands in.
TEST_F(AwayMonitorDBusTest, WithoutASessionOfItsOwnTheUsersDisplaySessionIsFollowed)
{
    FakeLoginManager login;
    // Must be set before the monitor starts, because its first check already looks for the
    // session.
    login.refuseLookups = true;
    startMonitor(kAllChecks);
    ASSERT_EQ(monitor->loginSession(), FakeLoginManager::sessionPath);
    login.emitLock();
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->isLocked(); }, 5000));
}

TEST_F(AwayMonitorDBusTest, TheIdleTimeComesFromTheFirstSourceThatAnswers)
{
    struct Case {
        const char* name;
        bool screenSaver;
        bool screenSaverRefuses;
        bool mutter;
        std::optional<std::chrono::milliseconds> idle;
        // What canMeasureIdle() says after the first query. It differs from the answer before it
        // only when the last source left has refused.
        bool canMeasureAfter;
    };
    const Case cases[] = {
        { "screen saver", true, false, true, 42s, true },
        { "screen saver refuses, GNOME's idle monitor answers", true, true, true, 7s, true },
        { "GNOME's idle monitor alone", false, false, true, 7s, true },
        { "screen saver refuses, nothing else", true, true, false, std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FakeScreenSaver> screenSaver;
        std::unique_ptr<FakeMutterIdleMonitor> mutter;
        if (c.screenSaver) {
            screenSaver = std::make_unique<FakeScreenSaver>();
            // The two fakes give different times, so the value shows which one answered: 42'000 ms
            // is the 42s of the first case, and 7'000 ms below is the 7s of the next two.
            screenSaver->idleMs = 42'000;
            screenSaver->refuseIdleTime = c.screenSaverRefuses;
        }
        if (c.mutter) {
            mutter = std::make_unique<FakeMutterIdleMonitor>();
            mutter->idleMs = 7'000;
        }
        listener.events.clear();
        startMonitor(kAllChecks);
        // Holds even for the screen saver that will refuse: its refusal comes to light only when
        // it is asked.
        EXPECT_TRUE(monitor->canMeasureIdle());
        EXPECT_EQ(idle(), c.idle);
        EXPECT_EQ(monitor->canMeasureIdle(), c.canMeasureAfter);
        // Losing one source is no event while another can still measure. With the refusing screen
        // saver and GNOME's monitor the list stays empty; with the refusing screen saver alone,
        // "sources" is reported once.
        EXPECT_EQ(listener.events, c.canMeasureAfter ? QStringList() : QStringList({ "sources" }));
        // A refusing screen saver is not asked again.
        if (screenSaver) {
            // Taken after the first query, so only the second one counts: one more call for a
            // screen saver that answers, none for one that refused.
            const int calls = screenSaver->idleCalls;
            EXPECT_EQ(idle(), c.idle);
            EXPECT_EQ(screenSaver->idleCalls, calls + (c.screenSaverRefuses ? 0 : 1));
        }
        // The monitor goes before this round's fakes do, so their leaving the bus cannot add
        // events to the next round.
        monitor->removeListener(&listener);
        monitor.reset();
    }
}

TEST_F(AwayMonitorDBusTest, ServicesThatStartOrEndLaterAreFollowed)
{
    startMonitor(kAllChecks);
    ASSERT_FALSE(monitor->canReportLock());
    FakeScreenSaver screenSaver(/*claim=*/false);
    screenSaver.come();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->canReportLock() && monitor->canMeasureIdle(); }, 5000));
    // The screen saver brings both lock reports and idle time, yet its arrival is announced once.
    EXPECT_EQ(listener.events, QStringList({ "sources" }));
    screenSaver.setActive(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->isLocked(); }, 5000));
    screenSaver.setActive(false);
    // Waiting for the unlock before the service leaves keeps "unlocked" ahead of the last
    // "sources" in the list compared below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor->isLocked(); }, 5000));

    screenSaver.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor->canReportLock(); }, 5000));
    EXPECT_FALSE(monitor->canMeasureIdle());
    EXPECT_EQ(listener.events, QStringList({ "sources", "locked", "unlocked", "sources" }));

    // Appears while the monitor is already running, with no other lock source left, so
    // canReportLock() can only be true again through the login session.
    FakeLoginManager login;
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->loginSession() == FakeLoginManager::sessionPath; }, 5000));
    EXPECT_TRUE(monitor->canReportLock());
}

} // namespace
