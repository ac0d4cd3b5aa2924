// A lock of the session stops the running timers through the board's one owner of timers
// (log, collection, server), and the unlock starts exactly those again unless the user changed
// them meanwhile; the locks come from the fake login manager and screen saver on the private bus,
// the statuses go to the real benchly-server.
#include "AwayFixture.h"

#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"

#include <QTest>

#include <functional>

namespace {

using State = WorkTimer::State;

struct LockSource {
    const char* name;
    std::function<void()> lock;
    std::function<void()> unlock;
};

class AwayLockTest : public AwayTest {
protected:
    std::vector<LockSource> sources()
    {
        return {
            { "login manager's Lock and Unlock", [this] { login->emitLock(); }, [this] { login->emitUnlock(); } },
            { "login manager's LockedHint", [this] { login->setLockedHint(true); },
              [this] { login->setLockedHint(false); } },
            { "screen saver's ActiveChanged", [this] { screenSaver->setActive(true); },
              [this] { screenSaver->setActive(false); } },
        };
    }

    void lockWith(const LockSource& source)
    {
        source.lock();
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->isLocked(); }, 5000)) << source.name;
    }
    void unlockWith(const LockSource& source)
    {
        source.unlock();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor->isLocked(); }, 5000)) << source.name;
    }
};

TEST_F(AwayLockTest, LockStopsTheRunningTimersAndTheUnlockStartsExactlyThose)
{
    for (const LockSource& source : sources()) {
        for (const bool sync : { false, true }) {
            SCOPED_TRACE(std::string(source.name) + (sync ? ", sync on" : ", sync off"));
            SettingsApp::setIsSyncTimerButton(sync);
            setNow("09:00");
            const auto alpha = newTeam(QStringLiteral("Alpha"));
            const auto beta = newTeam(QStringLiteral("Beta"));
            const auto gamma = newTeam(QStringLiteral("Gamma"));
            show({ alpha, beta, gamma });
            pressAlone(alpha);
            pressAlone(beta);
            setNow("09:30");
            pressAlone(beta);
            ASSERT_EQ(stateOf(alpha), State::Running);
            ASSERT_EQ(stateOf(beta), State::Paused);
            ASSERT_EQ(serverStatus(alpha, 1), 1);
            ASSERT_EQ(serverStatus(beta, 2), 2);

            setNow("10:00");
            lockWith(source);
            EXPECT_EQ(stateOf(alpha), State::Paused);
            EXPECT_EQ(logged(alpha), QStringList({ "1 09:00:00", "2 10:00:00" }));
            EXPECT_EQ(TeamDataCore::instance().teams->value(alpha->team.teamHash)->myStatus,
                      benchly::StatusCode::Pause);
            EXPECT_EQ(serverStatus(alpha, 2), 2);
            EXPECT_EQ(stateOf(beta), State::Paused);
            EXPECT_EQ(logged(beta), QStringList({ "1 09:00:00", "2 09:30:00" }));
            EXPECT_EQ(stateOf(gamma), State::Reset);
            EXPECT_EQ(logged(gamma), QStringList());

            setNow("10:30");
            unlockWith(source);
            EXPECT_EQ(stateOf(alpha), State::Running);
            EXPECT_EQ(logged(alpha), QStringList({ "1 09:00:00", "2 10:00:00", "1 10:30:00" }));
            EXPECT_EQ(serverStatus(alpha, 1), 1);
            // Neither the paused nor the reset row follows, whatever "isSyncTimerButton" says.
            EXPECT_EQ(stateOf(beta), State::Paused);
            EXPECT_EQ(logged(beta), QStringList({ "1 09:00:00", "2 09:30:00" }));
            EXPECT_EQ(serverStatus(beta, 2), 2);
            EXPECT_EQ(stateOf(gamma), State::Reset);
            EXPECT_EQ(logged(gamma), QStringList());
        }
    }
}

// Two rows run when the session locks; while it is locked the user presses Alpha (a press made
// elsewhere, say, that reaches this board). Alpha is left as the user left it; Beta starts again
// unless the press moved it too (with "isSyncTimerButton" on).
TEST_F(AwayLockTest, ATimerChangedWhileLockedIsLeftAloneAtTheUnlock)
{
    struct Case {
        const char* name;
        bool sync;
        int presses; // on Alpha while locked, at 10:10 and 10:20
        QStringList alphaLog;
        QStringList betaLog;
        State alphaAfter;
    };
    const Case cases[] = {
        { "one press, sync off",
          false,
          1,
          { "1 09:00:00", "2 10:00:00", "1 10:10:00" },
          { "1 09:00:00", "2 10:00:00", "1 10:30:00" },
          State::Running },
        { "two presses, sync off",
          false,
          2,
          { "1 09:00:00", "2 10:00:00", "1 10:10:00", "2 10:20:00" },
          { "1 09:00:00", "2 10:00:00", "1 10:30:00" },
          State::Paused },
        { "one press, sync on",
          true,
          1,
          { "1 09:00:00", "2 10:00:00", "1 10:10:00" },
          { "1 09:00:00", "2 10:00:00", "1 10:10:00" },
          State::Running },
    };
    const LockSource source = sources().front();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsApp::setIsSyncTimerButton(c.sync);
        setNow("09:00");
        const auto alpha = newTeam(QStringLiteral("Alpha"));
        const auto beta = newTeam(QStringLiteral("Beta"));
        show({ alpha, beta });
        pressAlone(alpha);
        pressAlone(beta);

        setNow("10:00");
        lockWith(source);
        ASSERT_EQ(stateOf(alpha), State::Paused);
        ASSERT_EQ(stateOf(beta), State::Paused);
        setNow("10:10");
        press(alpha);
        if (c.presses == 2) {
            setNow("10:20");
            press(alpha);
        }

        setNow("10:30");
        unlockWith(source);
        EXPECT_EQ(stateOf(alpha), c.alphaAfter);
        EXPECT_EQ(logged(alpha), c.alphaLog);
        EXPECT_EQ(stateOf(beta), State::Running);
        EXPECT_EQ(logged(beta), c.betaLog);
        EXPECT_EQ(serverStatus(beta, 1), 1);
        EXPECT_EQ(serverStatus(alpha, c.alphaAfter == State::Running ? 1 : 2), c.alphaAfter == State::Running ? 1 : 2);
    }
}

TEST_F(AwayLockTest, WithPauseOnLockOffTheTimersRunOn)
{
    ASSERT_TRUE(SettingsApp::setIsPauseOnLock(false));
    const auto alpha = newTeam(QStringLiteral("Alpha"));
    show({ alpha });
    press(alpha);
    const LockSource source = sources().back();
    setNow("10:00");
    lockWith(source);
    setNow("10:30");
    unlockWith(source);
    EXPECT_EQ(stateOf(alpha), State::Running);
    EXPECT_EQ(logged(alpha), QStringList({ "1 09:00:00" }));
    EXPECT_EQ(serverStatus(alpha, 1), 1);
}

} // namespace
