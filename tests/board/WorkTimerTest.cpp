// The work timer of a team row: its transition table with what is logged and sent, the
// clocks, the restore from the time log, the wake-up rebuild and the mirroring through the
// board's events.
#include "BoardFixture.h"

#include "models/TeamDataCore.h"
#include "models/WorkTimer.h"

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
    case State::Reset:
        return "reset";
    case State::Running:
        return "running";
    case State::Paused:
        return "paused";
    }
    return "?";
}

} // namespace

class WorkTimerTest : public BoardTest {
protected:
    std::unique_ptr<WorkTimer> makeTimer(const std::shared_ptr<TeamComplex>& record)
    {
        auto timer = std::make_unique<WorkTimer>(record, eventTimerChanged, eventWakeup);
        timer->onTimerChange = [this](int code) { told.push_back(code); };
        waitForRestore(*timer);
        return timer;
    }

    // Brings a fresh timer into `state` by pressing its button.
    void bringTo(WorkTimer& timer, State state)
    {
        if (state == State::Running || state == State::Paused)
            timer._clickTimer();
        if (state == State::Paused)
            timer._clickTimer();
        ASSERT_EQ(timer.state(), state);
    }

    static void waitForRestore(const WorkTimer& timer)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.isRestoring(); }, 5000));
    }

    std::vector<int> told;
};

// Every row of the transition table, and the events that must change nothing.
TEST_F(WorkTimerTest, TransitionTableLogsSendsAndTells)
{
    struct Case {
        State from;
        const char* event;
        std::function<void(WorkTimer&, const QString& teamHash)> act;
        State to;
        std::vector<int> logged; // in log order
        std::vector<int> told;   // onTimerChange
    };
    const auto press = [](WorkTimer& t, const QString&) { t._clickTimer(); };
    const auto confirm = [](WorkTimer& t, const QString&) { t.confirmReset(); };
    const auto event = [this](int status, bool ownTeam = true, bool anyTeam = false) {
        return [this, status, ownTeam, anyTeam](WorkTimer&, const QString& hash) {
            TimerChangedArgs args { status, std::nullopt };
            if (!anyTeam)
                args.teamHash = ownTeam ? hash : QStringLiteral("another-team");
            eventTimerChanged.broadcast(args);
        };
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
        auto timer = makeTimer(record);
        bringTo(*timer, c.from);
        const std::size_t loggedBefore = logged(record->team).size();
        const std::size_t sentSetUp = sentStatuses(sentBefore + loggedBefore).size();
        told.clear();

        c.act(*timer, record->team.teamHash);

        EXPECT_EQ(timer->state(), c.to);
        EXPECT_EQ(tail(logged(record->team), loggedBefore), c.logged);
        EXPECT_EQ(told, c.told);
        // The two posts of a running reset may travel on two connections, so only the set of
        // codes is compared; the log holds their order.
        EXPECT_EQ(sorted(tail(sentStatuses(sentSetUp + c.logged.size()), sentSetUp)), sorted(c.logged));
        sentBefore = sentSetUp + c.logged.size();
        if (!c.logged.empty()) {
            EXPECT_EQ(record->userCollection.first().status, c.logged.back());
            EXPECT_EQ(TeamDataCore::instance().teams->value(record->team.teamHash)->myStatus, c.logged.back());
        }
    }
    EXPECT_EQ(requestCountAfter(100), sentBefore) << "an event that changes nothing sent a status";
}

// The button's text, colour and pause clock through a work day.
TEST_F(WorkTimerTest, ClocksCountWorkAndPause)
{
    auto record = makeTeam();
    auto timer = makeTimer(record);
    EXPECT_EQ(timer->buttonText(), "00:00");
    EXPECT_EQ(timer->_getColorByTimerStatus(), QColor(0xF4, 0x43, 0x36));
    EXPECT_FALSE(timer->_getPauseTime());

    timer->_clickTimer();
    clock->advanceMs(90'000);
    EXPECT_EQ(timer->buttonText(), "01:30");
    EXPECT_EQ(timer->_getColorByTimerStatus(), QColor(0x4C, 0xAF, 0x50));
    EXPECT_FALSE(timer->_getPauseTime());

    timer->_clickTimer();
    EXPECT_EQ(timer->_getPauseTime(), QStringLiteral("00:00")); // the pause clock starts at zero
    clock->advanceMs(45'000);
    EXPECT_EQ(timer->buttonText(), "01:30");
    EXPECT_EQ(timer->_getPauseTime(), QStringLiteral("00:45"));
    EXPECT_EQ(timer->_getColorByTimerStatus(), QColor(0xFF, 0x98, 0x00));

    timer->_clickTimer(); // continues from the time shown
    clock->advanceMs(3600'000);
    EXPECT_EQ(timer->buttonText(), "01:01");
    EXPECT_FALSE(timer->_getPauseTime());

    timer->confirmReset();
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
        { "running", { { 1, "2026-12-15 09:00" } }, "2026-12-15 10:30", State::Running, "01:30", std::nullopt, 1,
          "01:31", std::nullopt },
        { "paused", { { 1, "2026-12-15 09:00" }, { 2, "2026-12-15 12:00" } }, "2026-12-15 12:45", State::Paused,
          "03:00", QStringLiteral("45:00"), 2, "03:00", QStringLiteral("46:00") },
        { "reset", { { 1, "2026-12-15 09:00" }, { 2, "2026-12-15 12:00" }, { 3, "2026-12-15 12:01" } },
          "2026-12-15 13:00", State::Reset, "00:00", std::nullopt, 3, "00:00", std::nullopt },
        { "work after a reset", { { 1, "2026-12-14 09:00" }, { 3, "2026-12-14 17:00" }, { 1, "2026-12-15 09:00" } },
          "2026-12-15 09:20", State::Running, "20:00", std::nullopt, 1, "21:00", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = makeTeam();
        for (const auto& [status, moment] : c.log)
            log(record->team, status, moment);
        clock->setNow(at(c.now));

        auto timer = makeTimer(record);

        EXPECT_EQ(timer->state(), c.state);
        EXPECT_EQ(timer->buttonText(), c.text);
        EXPECT_EQ(timer->_getPauseTime(), c.pause);
        EXPECT_EQ(record->userCollection.first().status, c.status);
        EXPECT_EQ(TeamDataCore::instance().teams->value(record->team.teamHash)->myStatus, c.status);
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
    auto timer = makeTimer(record);
    timer->_clickTimer();
    clock->advanceMs(30 * 60'000);
    EXPECT_EQ(timer->buttonText(), "30:00");

    clock->setNow(clock->now().addSecs(2 * 3600)); // asleep: the wall clock moves, the stopwatch does not
    EXPECT_EQ(timer->buttonText(), "30:00");
    int redraws = 0;
    QObject::connect(timer.get(), &WorkTimer::changed, [&] { ++redraws; });
    eventWakeup.broadcast(WakeupArgs {});
    waitForRestore(*timer);
    EXPECT_EQ(timer->buttonText(), "02:30");
    EXPECT_EQ(timer->state(), State::Running);
    EXPECT_GE(redraws, 1);

    // Paused: the pause clock grows by the sleep too.
    timer->_clickTimer();
    clock->setNow(clock->now().addSecs(3600));
    eventWakeup.broadcast(WakeupArgs {});
    waitForRestore(*timer);
    EXPECT_EQ(timer->buttonText(), "02:30");
    EXPECT_EQ(timer->_getPauseTime(), QStringLiteral("01:00"));
    EXPECT_EQ(logged(record->team), (std::vector<int> { 1, 2 }));
}

// The board's fallback mirrors a press to every row; a mirrored change is not mirrored again,
// and the row that started it does nothing more.
TEST_F(WorkTimerTest, MirroringThroughTheBoardEvent)
{
    auto first = makeTeam();
    auto second = makeTeam();
    auto third = makeTeam();
    auto a = makeTimer(first);
    auto b = makeTimer(second);
    auto c = makeTimer(third);
    c->_clickTimer();
    c->_clickTimer(); // c is paused before the mirroring starts
    int broadcasts = 0;
    for (WorkTimer* timer : { a.get(), b.get(), c.get() }) {
        timer->onTimerChange = [&](int status) {
            ++broadcasts;
            eventTimerChanged.broadcast(TimerChangedArgs { status, std::nullopt });
        };
    }
    a->_clickTimer();
    EXPECT_EQ(broadcasts, 1);
    for (WorkTimer* timer : { a.get(), b.get(), c.get() })
        EXPECT_EQ(timer->state(), State::Running);
    EXPECT_EQ(logged(first->team), (std::vector<int> { 1 }));
    EXPECT_EQ(logged(second->team), (std::vector<int> { 1 }));
    EXPECT_EQ(logged(third->team), (std::vector<int> { 1, 2, 1 }));

    // The server's status for one team reaches only that row.
    eventTimerChanged.broadcast(TimerChangedArgs { 3, second->team.teamHash });
    EXPECT_EQ(b->state(), State::Reset);
    EXPECT_EQ(a->state(), State::Running);
    EXPECT_EQ(broadcasts, 1);

    // A discarded row unsubscribes.
    const std::size_t subscribers = eventTimerChanged.subscriberCount();
    b.reset();
    EXPECT_EQ(eventTimerChanged.subscriberCount(), subscribers - 1);
    EXPECT_EQ(eventWakeup.subscriberCount(), 2u);
}
