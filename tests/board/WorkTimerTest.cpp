// The work timer of a team row, driven through the board's timers: its transition table with
// what is logged, sent and repeated on the other rows, the clocks, the restore from the time log
// and the wake-up rebuild.
#include "BoardFixture.h"

#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/models/WorkTimer.h"

#include <QTest>

#include <algorithm>
#include <functional>

using State = WorkTimer::State;

namespace {

std::vector<int> sorted(std::vector<int> codes)
{
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::vector<int> tail(const std::vector<int>& codes, std::size_t from)
{
    return std::vector<int>(codes.begin() + static_cast<std::ptrdiff_t>(std::min(from, codes.size())), codes.end());
}

const char* name(State state)
{
    switch (state) {
    case State::Reset: return "reset";
    case State::Running: return "running";
    case State::Paused: return "paused";
    }
    return "?";
}

} // namespace

class WorkTimerTest : public BoardTest {
protected:
    // Brings a fresh timer into `state` by pressing its button.
    void bringTo(const std::shared_ptr<TeamComplex>& record, State state)
    {
        if (state == State::Running || state == State::Paused)
            timers->_clickTimer(record->team.teamHash);
        if (state == State::Paused)
            timers->_clickTimer(record->team.teamHash);
        ASSERT_EQ(timerOf(record).state(), state);
    }
};

// Every row of the transition table, and the events that must change nothing. What the row
// tells the board ("told") is what the board repeats on a second row, the witness, which stands
// where that code acts: reset for a start, running for a stop, paused for a reset.
TEST_F(WorkTimerTest, TransitionTableLogsSendsAndTells)
{
    struct Case {
        State from;
        const char* event;
        std::function<void(const QString& teamHash)> act;
        State to;
        std::vector<int> logged; // in log order
        std::vector<int> told; // repeated on the other rows
    };
    const auto press = [this](const QString& hash) { timers->_clickTimer(hash); };
    const auto confirm = [this](const QString& hash) { timers->confirmReset(hash); };
    const auto event = [this](int status, bool ownTeam = true, bool anyTeam = false) {
        return [this, status, ownTeam, anyTeam](const QString& hash) {
            TimerChangedArgs args { static_cast<benchly::StatusCode>(status), std::nullopt };
            if (!anyTeam)
                args.teamHash = ownTeam ? hash : QStringLiteral("another-team");
            timers->_listenerExternalEventChangeTimer(args);
        };
    };
    const auto witnessStateFor = [](const std::vector<int>& told) {
        if (told == std::vector<int> { 1 })
            return State::Reset;
        if (told == std::vector<int> { 3 })
            return State::Paused;
        return State::Running; // a stop acts on it; nothing else that the cases send does
    };
    const std::vector<Case> cases {
        { State::Reset, "press", press, State::Running, { 1 }, { 1 } },
        { State::Running, "press", press, State::Paused, { 2 }, { 2 } },
        { State::Paused, "press", press, State::Running, { 1 }, { 1 } },
        { State::Running, "reset confirmed", confirm, State::Reset, { 2, 3 }, { 3 } },
        { State::Paused, "reset confirmed", confirm, State::Reset, { 3 }, { 3 } },
        { State::Reset, "reset confirmed", confirm, State::Reset, { 3 }, { 3 } },
        { State::Reset, "event 1", event(1), State::Running, { 1 }, {} },
        { State::Running, "event 2", event(2), State::Paused, { 2 }, {} },
        { State::Paused, "event 1 for every team", event(1, true, true), State::Running, { 1 }, {} },
        { State::Running, "event 3", event(3), State::Reset, { 2, 3 }, {} },
        { State::Paused, "event 3", event(3), State::Reset, { 3 }, {} },
        // Nothing happens:
        { State::Running, "event 1", event(1), State::Running, {}, {} },
        { State::Paused, "event 2", event(2), State::Paused, {}, {} },
        { State::Reset, "event 2", event(2), State::Reset, {}, {} },
        { State::Reset, "event 3", event(3), State::Reset, {}, {} },
        { State::Running, "event 11", event(11), State::Running, {}, {} },
        { State::Running, "event 2 of another team", event(2, false), State::Running, {}, {} },
    };
    std::size_t sentBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name(c.from)) + " + " + c.event);
        auto record = makeTeam();
        auto witness = makeTeam();
        show({ record, witness });
        ASSERT_TRUE(SettingsApp::setIsSyncTimerButton(false));
        bringTo(record, c.from);
        bringTo(witness, witnessStateFor(c.told));
        ASSERT_TRUE(SettingsApp::setIsSyncTimerButton(true));
        const std::size_t loggedBefore = logged(record->team).size();
        const std::size_t witnessBefore = logged(witness->team).size();
        const std::size_t sentSetUp = sentStatuses(sentBefore + loggedBefore + witnessBefore).size();

        c.act(record->team.teamHash);

        EXPECT_EQ(timerOf(record).state(), c.to);
        EXPECT_EQ(tail(logged(record->team), loggedBefore), c.logged);
        EXPECT_EQ(tail(logged(witness->team), witnessBefore), c.told);
        // The two posts of a running reset may travel on two connections, so only the set of
        // codes is compared; the log holds their order.
        std::vector<int> expectedSent = c.logged;
        expectedSent.insert(expectedSent.end(), c.told.begin(), c.told.end());
        EXPECT_EQ(sorted(tail(sentStatuses(sentSetUp + expectedSent.size()), sentSetUp)), sorted(expectedSent));
        sentBefore = sentSetUp + expectedSent.size();
        if (!c.logged.empty()) {
            EXPECT_EQ(benchly::toInt(record->userCollection.first().status), c.logged.back());
            EXPECT_EQ(benchly::toInt(TeamDataCore::instance().teams->value(record->team.teamHash)->myStatus),
                      c.logged.back());
        }
    }
    EXPECT_EQ(requestCountAfter(100), sentBefore) << "an event that changes nothing sent a status";
}

// The button's text, colour and pause clock through a work day.
TEST_F(WorkTimerTest, ClocksCountWorkAndPause)
{
    auto record = makeTeam();
    show({ record });
    const WorkTimer* timer = &timerOf(record);
    const QString hash = record->team.teamHash;
    EXPECT_EQ(timer->buttonText(), "00:00");
    EXPECT_EQ(timer->_getColorByTimerStatus(), QColor(0xF4, 0x43, 0x36));
    EXPECT_FALSE(timer->_getPauseTime());

    timers->_clickTimer(hash);
    clock->advanceMs(90'000);
    EXPECT_EQ(timer->buttonText(), "01:30");
    EXPECT_EQ(timer->_getColorByTimerStatus(), QColor(0x4C, 0xAF, 0x50));
    EXPECT_FALSE(timer->_getPauseTime());

    timers->_clickTimer(hash);
    EXPECT_EQ(timer->_getPauseTime(), QStringLiteral("00:00")); // the pause clock starts at zero
    clock->advanceMs(45'000);
    EXPECT_EQ(timer->buttonText(), "01:30");
    EXPECT_EQ(timer->_getPauseTime(), QStringLiteral("00:45"));
    EXPECT_EQ(timer->_getColorByTimerStatus(), QColor(0xFF, 0x98, 0x00));

    timers->_clickTimer(hash); // continues from the time shown
    clock->advanceMs(3600'000);
    EXPECT_EQ(timer->buttonText(), "01:01");
    EXPECT_FALSE(timer->_getPauseTime());

    timers->confirmReset(hash);
    EXPECT_EQ(timer->buttonText(), "00:00");
    EXPECT_FALSE(timer->_getPauseTime());
    EXPECT_EQ(logged(record->team), (std::vector<int> { 1, 2, 1, 2, 3 }));
}

// The restore cases: the state of the last log entry, the times from the log's moments, the
// user's status set locally, nothing logged and nothing sent.
TEST_F(WorkTimerTest, RestoresTheStateOfTheLastLogEntry)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> log;
        const char* now;
        State state;
        const char* text;
        std::optional<QString> pause;
        int status; // of the user in the row and in the team collection
        const char* textAMinuteLater;
        std::optional<QString> pauseAMinuteLater;
    };
    const std::vector<Case> cases {
        { "empty log", {}, "2026-12-15 10:30", State::Reset, "00:00", std::nullopt, 0, "00:00", std::nullopt },
        { "running",
          { { 1, "2026-12-15 09:00" } },
          "2026-12-15 10:30",
          State::Running,
          "01:30",
          std::nullopt,
          1,
          "01:31",
          std::nullopt },
        { "paused",
          { { 1, "2026-12-15 09:00" }, { 2, "2026-12-15 12:00" } },
          "2026-12-15 12:45",
          State::Paused,
          "03:00",
          QStringLiteral("45:00"),
          2,
          "03:00",
          QStringLiteral("46:00") },
        { "reset",
          { { 1, "2026-12-15 09:00" }, { 2, "2026-12-15 12:00" }, { 3, "2026-12-15 12:01" } },
          "2026-12-15 13:00",
          State::Reset,
          "00:00",
          std::nullopt,
          3,
          "00:00",
          std::nullopt },
        { "work after a reset",
          { { 1, "2026-12-14 09:00" }, { 3, "2026-12-14 17:00" }, { 1, "2026-12-15 09:00" } },
          "2026-12-15 09:20",
          State::Running,
          "20:00",
          std::nullopt,
          1,
          "21:00",
          std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = makeTeam();
        for (const auto& [status, moment] : c.log)
            log(record->team, status, moment);
        clock->setNow(at(c.now));

        show({ record });
        const WorkTimer* timer = &timerOf(record);

        EXPECT_EQ(timer->state(), c.state);
        EXPECT_EQ(timer->buttonText(), c.text);
        EXPECT_EQ(timer->_getPauseTime(), c.pause);
        EXPECT_EQ(benchly::toInt(record->userCollection.first().status), c.status);
        EXPECT_EQ(benchly::toInt(TeamDataCore::instance().teams->value(record->team.teamHash)->myStatus), c.status);
        EXPECT_EQ(logged(record->team).size(), c.log.size());
        clock->advanceMs(60'000);
        EXPECT_EQ(timer->buttonText(), c.textAMinuteLater);
        EXPECT_EQ(timer->_getPauseTime(), c.pauseAMinuteLater);
    }
    EXPECT_EQ(requestCountAfter(100), 0u) << "a restore sent a status";
}

// After a sleep the stopwatch has not counted the sleep; the wake-up rebuilds the clocks from
// the moments in the log.
TEST_F(WorkTimerTest, WakeUpRebuildsTheClocksFromTheLog)
{
    auto record = makeTeam();
    show({ record });
    const WorkTimer* timer = &timerOf(record);
    const QString hash = record->team.teamHash;
    timers->_clickTimer(hash);
    clock->advanceMs(30 * 60'000);
    EXPECT_EQ(timer->buttonText(), "30:00");

    clock->setNow(clock->now().addSecs(2 * 3600)); // asleep: the wall clock moves, the stopwatch does not
    EXPECT_EQ(timer->buttonText(), "30:00");
    int redraws = 0;
    QObject::connect(timers.get(), &BoardTimers::timerChanged, [&](const QString& changed) {
        if (changed == hash)
            ++redraws;
    });
    timers->_listenerExternalEventWakeup(WakeupArgs {});
    EXPECT_TRUE(waitForRestore(record));
    EXPECT_EQ(timer->buttonText(), "02:30");
    EXPECT_EQ(timer->state(), State::Running);
    EXPECT_GE(redraws, 1);

    // Paused: the pause clock grows by the sleep too.
    timers->_clickTimer(hash);
    clock->setNow(clock->now().addSecs(3600));
    timers->_listenerExternalEventWakeup(WakeupArgs {});
    EXPECT_TRUE(waitForRestore(record));
    EXPECT_EQ(timer->buttonText(), "02:30");
    EXPECT_EQ(timer->_getPauseTime(), QStringLiteral("01:00"));
    EXPECT_EQ(logged(record->team), (std::vector<int> { 1, 2 }));
}
