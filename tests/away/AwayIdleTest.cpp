// The question after a time without input while a timer runs: when it comes and with which
// times, what "Count as pause" writes (read back with benchly-cli) and sends to the real
// benchly-server, and when no question is asked. The idle time is the fake screen saver's
// answer on the private bus; the watch looks at it when the test says so.
#include "AwayFixture.h"

#include "core/records/SettingsApp.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;
using State = WorkTimer::State;

class AwayIdleTest : public AwayTest {
protected:
    void SetUp() override
    {
        AwayTest::SetUp();
        ASSERT_TRUE(SettingsApp::setIsAskAfterIdle(true));
    }

    // One look at the idle time at `hhmmss`, with the screen saver telling `idle`; waits until
    // the screen saver was asked and its answer has come back over the bus to the watch.
    void pollAt(const char* hhmmss, std::chrono::milliseconds idle)
    {
        setNow(hhmmss);
        screenSaver->idleMs = quint32(idle.count());
        const int calls = screenSaver->idleCalls;
        watch->_pollIdle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screenSaver->idleCalls > calls && !watch->isQuerying(); }, 5000));
    }

    QString questionText() const { return watch->openQuestion() ? watch->openQuestion()->text() : QString(); }

    std::shared_ptr<TeamComplex> runningSinceNine()
    {
        setNow("09:00");
        auto team = newTeam(QStringLiteral("Alpha"));
        show({ team });
        press(team);
        return team;
    }
};

TEST_F(AwayIdleTest, TheQuestionComesAtTheFirstInputAfterTheChosenMinutesWithoutAny)
{
    struct Poll {
        const char* at;
        std::chrono::milliseconds idle;
    };
    struct Case {
        const char* name;
        int minutes;
        std::vector<Poll> polls;
        bool waiting; // after the polls, the board waits for the return
        QString question;
    };
    const Case cases[] = {
        { "below the threshold", 15, { { "10:26:59", 14min + 59s }, { "10:30", 1s } }, false, {} },
        { "at the threshold, then back",
          15,
          { { "10:27", 15min }, { "10:40", 28min }, { "10:54", 0ms } },
          false,
          "You were away from 10:12 to 10:54 (42 min)." },
        { "still away", 15, { { "10:27", 15min }, { "10:40", 28min } }, true, {} },
        { "thirty minutes",
          30,
          { { "10:41", 29min }, { "10:50", 38min }, { "10:54:10", 10s } },
          false,
          "You were away from 10:12 to 10:54 (42 min)." },
        { "five minutes, across the hour",
          5,
          { { "10:58", 6min }, { "11:03:30", 30s } },
          false,
          "You were away from 10:52 to 11:03 (11 min)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SettingsApp::setIdleMinutes(c.minutes));
        const auto team = runningSinceNine();
        QSignalSpy asked(watch.get(), &AwayWatch::questionAsked);
        for (const Poll& poll : c.polls)
            pollAt(poll.at, poll.idle);
        EXPECT_EQ(watch->isWaitingForReturn(), c.waiting);
        EXPECT_EQ(questionText(), c.question);
        EXPECT_EQ(asked.count(), c.question.isEmpty() ? 0 : 1);
        // Asking writes nothing.
        EXPECT_EQ(logged(team), QStringList({ "1 09:00:00" }));
        // Back to an idle time of zero for the next case, with no question left open.
        pollAt("11:10", 0ms);
        if (const auto& question = watch->openQuestion())
            watch->answer(question->id, AwayWatch::Answer::KeepAsWork);
    }
}

TEST_F(AwayIdleTest, CountAsPauseLogsAStopAtTheLastInputAndAStartAtTheAnswer)
{
    const auto team = runningSinceNine();
    ASSERT_EQ(serverStatus(team, 1), 1);
    const int postsBefore = statusPostsLogged(team);
    pollAt("10:27", 15min);
    pollAt("10:54", 0ms);
    ASSERT_EQ(questionText(), "You were away from 10:12 to 10:54 (42 min).");

    setNow("10:55");
    watch->answer(watch->openQuestion()->id, AwayWatch::Answer::CountAsPause);
    EXPECT_FALSE(watch->openQuestion());
    EXPECT_EQ(logged(team), QStringList({ "1 09:00:00", "2 10:12:00", "1 10:55:00" }));
    EXPECT_EQ(cliRawLog(team),
              "start 2026-12-15 09:00:00.000  \nstop 2026-12-15 10:12:00.000  \n"
              "start 2026-12-15 10:55:00.000  \n");
    // Both statuses reach the server, the start last.
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusPostsLogged(team) == postsBefore + 2; }, 5000));
    EXPECT_EQ(serverStatus(team, 1), 1);
    // The timer is rebuilt from the log: the time away no longer counts as work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timers->isRestoring(team->team.teamHash); }, 5000));
    EXPECT_EQ(stateOf(team), State::Running);
    const auto worked = timerOf(team)._stopwatch.elapsed();
    EXPECT_GE(worked, 72min);
    EXPECT_LT(worked, 72min + 10s) << "the stopwatch runs on from the rebuild";

    // A second answer to the same question changes nothing.
    watch->answer(1, AwayWatch::Answer::CountAsPause);
    EXPECT_EQ(logged(team).size(), 3);
}

TEST_F(AwayIdleTest, KeepAsWorkWritesNothing)
{
    const auto team = runningSinceNine();
    pollAt("10:27", 15min);
    pollAt("10:54", 0ms);
    ASSERT_TRUE(watch->openQuestion());
    watch->answer(watch->openQuestion()->id, AwayWatch::Answer::KeepAsWork);
    EXPECT_FALSE(watch->openQuestion());
    EXPECT_EQ(logged(team), QStringList({ "1 09:00:00" }));
    EXPECT_EQ(cliRawLog(team), "start 2026-12-15 09:00:00.000  \n");
}

// What keeps the question from being asked, or takes it back.
TEST_F(AwayIdleTest, NoQuestionAfterAChangeOfTheTimerAndNoneWithoutARunningTimer)
{
    const auto team = runningSinceNine();

    // A press during the time away (here, pressed twice: it runs again, but the log moved on).
    pollAt("10:27", 15min);
    setNow("10:30");
    press(team);
    press(team);
    pollAt("10:54", 0ms);
    EXPECT_FALSE(watch->openQuestion());

    // Nothing to ask about: with the timer stopped, and with the setting off, the idle time is
    // not even asked for.
    const auto pollUnasked = [&](const char* at) {
        const int calls = screenSaver->idleCalls;
        setNow(at);
        screenSaver->idleMs = quint32(std::chrono::milliseconds(30min).count());
        watch->_pollIdle();
        QTest::qWait(100);
        EXPECT_EQ(screenSaver->idleCalls, calls) << at;
        EXPECT_FALSE(watch->isWaitingForReturn()) << at;
    };
    press(team);
    pollUnasked("11:30");
    press(team);
    ASSERT_TRUE(SettingsApp::setIsAskAfterIdle(false));
    pollUnasked("12:30");
}

TEST_F(AwayIdleTest, AnOpenQuestionGoesWhenTheTimerIsPressedTheNextQuestionComesOrTheSessionLocks)
{
    const auto team = runningSinceNine();
    QSignalSpy withdrawn(watch.get(), &AwayWatch::questionWithdrawn);

    pollAt("10:27", 15min);
    pollAt("10:54", 0ms);
    ASSERT_TRUE(watch->openQuestion());
    const int first = watch->openQuestion()->id;
    pollAt("11:20", 26min);
    pollAt("11:30", 0ms);
    ASSERT_EQ(withdrawn.count(), 1);
    EXPECT_EQ(withdrawn.at(0).at(0).toInt(), first);
    EXPECT_EQ(questionText(), "You were away from 10:54 to 11:30 (36 min).");
    // The answer to the first question comes too late.
    watch->answer(first, AwayWatch::Answer::CountAsPause);
    EXPECT_EQ(logged(team), QStringList({ "1 09:00:00" }));

    setNow("11:31");
    press(team);
    EXPECT_EQ(withdrawn.count(), 2);
    EXPECT_FALSE(watch->openQuestion());

    press(team);
    pollAt("12:00", 15min);
    pollAt("12:10", 0ms);
    ASSERT_TRUE(watch->openQuestion());
    login->emitLock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return withdrawn.count() == 3; }, 5000));
    EXPECT_FALSE(watch->openQuestion());
    login->emitUnlock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !monitor->isLocked(); }, 5000));
}

} // namespace
