// The board's timers as one owner: a press repeated on the other rows while "isSyncTimerButton"
// is on, a status of the user that the server reports for one team, the wake-up rebuild through
// the board's controller, and teams that leave the board.
#include "BoardFixture.h"

#include "core/async/BlockingWait.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/screens/HomeController.h"

#include <nlohmann/json.hpp>

#include <QTest>

#include <map>
#include <set>

using State = WorkTimer::State;
using Json = nlohmann::json;

class BoardTimersTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        QObject::connect(timers.get(), &BoardTimers::timerChanged, &m_context,
                         [this](const QString& hash) { ++repaints[hash]; });
    }

    // An element of the synchronisation's answer: the team with the user alone, in `myStatus`.
    static Json syncElement(const Team& team, int myStatus)
    {
        const Json me { { "name", "Me" }, { "imageUrl", "" }, { "hash", myHash }, { "status", myStatus } };
        return Json { { "team",
                        { { "name", team.name.toStdString() },
                          { "teamHash", team.teamHash.toStdString() },
                          { "ownerHash", team.ownerHash.toStdString() } } },
                      { "list", Json::array({ me }) } };
    }

    // Brings a row into `state` by pressing its button while nothing is repeated.
    void bringTo(const std::shared_ptr<TeamComplex>& record, State state)
    {
        const bool sync = SettingsApp::getIsSyncTimerButton();
        ASSERT_TRUE(SettingsApp::setIsSyncTimerButton(false));
        if (state == State::Running || state == State::Paused)
            timers->_clickTimer(record->team.teamHash);
        if (state == State::Paused)
            timers->_clickTimer(record->team.teamHash);
        ASSERT_TRUE(SettingsApp::setIsSyncTimerButton(sync));
        ASSERT_EQ(timerOf(record).state(), state);
    }

    // How often each row was told to repaint.
    std::map<QString, int> repaints;

private:
    QObject m_context;
};

// A press on one row, with "isSyncTimerButton" on, is repeated once on each other row where it
// changes something (no team hash: every row); each row logs and sends its own status once.
TEST_F(BoardTimersTest, PressIsRepeatedOnTheOtherRowsWhileSyncIsOn)
{
    struct Case {
        const char* name;
        bool sync;
        State pressedFrom;
        std::vector<State> others; // before
        std::vector<State> othersAfter;
        std::vector<std::vector<int>> othersLogged; // what each other row appended
    };
    const std::vector<Case> cases {
        { "start",
          true,
          State::Reset,
          { State::Reset, State::Paused, State::Running },
          { State::Running, State::Running, State::Running },
          { { 1 }, { 1 }, {} } },
        { "stop",
          true,
          State::Running,
          { State::Reset, State::Paused, State::Running },
          { State::Reset, State::Paused, State::Paused },
          { {}, {}, { 2 } } },
        { "start, sync off",
          false,
          State::Reset,
          { State::Reset, State::Paused, State::Running },
          { State::Reset, State::Paused, State::Running },
          { {}, {}, {} } },
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pressed = makeTeam();
        std::vector<std::shared_ptr<TeamComplex>> others;
        for (std::size_t i = 0; i < c.others.size(); ++i)
            others.push_back(makeTeam());
        std::vector<std::shared_ptr<TeamComplex>> board { pressed };
        board.insert(board.end(), others.begin(), others.end());
        show(board);
        bringTo(pressed, c.pressedFrom);
        std::vector<std::size_t> before;
        std::size_t setUp = logged(pressed->team).size();
        for (std::size_t i = 0; i < others.size(); ++i) {
            bringTo(others[i], c.others[i]);
            before.push_back(logged(others[i]->team).size());
            setUp += before.back();
        }
        sent = sentStatuses(sent + setUp).size();
        const std::size_t pressedBefore = logged(pressed->team).size();
        ASSERT_TRUE(SettingsApp::setIsSyncTimerButton(c.sync));
        repaints.clear();

        timers->_clickTimer(pressed->team.teamHash);

        const int pressedCode = c.pressedFrom == State::Running ? 2 : 1;
        EXPECT_EQ(logged(pressed->team).size(), pressedBefore + 1);
        EXPECT_EQ(logged(pressed->team).back(), pressedCode);
        std::vector<int> expectedSent { pressedCode };
        for (std::size_t i = 0; i < others.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(timerOf(others[i]).state(), c.othersAfter[i]);
            const std::vector<int> log = logged(others[i]->team);
            EXPECT_EQ(std::vector<int>(log.begin() + static_cast<std::ptrdiff_t>(before[i]), log.end()),
                      c.othersLogged[i]);
            EXPECT_EQ(repaints[others[i]->team.teamHash], c.othersLogged[i].empty() ? 0 : 1);
            if (!c.othersLogged[i].empty())
                EXPECT_EQ(benchly::toInt(others[i]->userCollection.first().status), c.othersLogged[i].back());
            expectedSent.insert(expectedSent.end(), c.othersLogged[i].begin(), c.othersLogged[i].end());
        }
        EXPECT_EQ(repaints[pressed->team.teamHash], 1);
        const std::vector<int> codes = sentStatuses(sent + expectedSent.size());
        std::multiset<int> got(codes.begin() + static_cast<std::ptrdiff_t>(sent), codes.end());
        EXPECT_EQ(got, std::multiset<int>(expectedSent.begin(), expectedSent.end()));
        sent += expectedSent.size();
    }
    ASSERT_TRUE(SettingsApp::setIsSyncTimerButton(true));
    EXPECT_EQ(requestCountAfter(100), sent) << "a row that was already there sent a status";
}

// The reset dialog's confirmation is repeated too; a special status is not.
TEST_F(BoardTimersTest, ConfirmedResetIsRepeatedSpecialStatusIsNot)
{
    auto first = makeTeam();
    auto second = makeTeam();
    show({ first, second });
    timers->_clickTimer(first->team.teamHash);
    ASSERT_EQ(timerOf(second).state(), State::Running);

    timers->_customStatus(first->team.teamHash, benchly::StatusCode::Vacation);
    EXPECT_EQ(timerOf(first).state(), State::Reset);
    EXPECT_EQ(timerOf(second).state(), State::Running);
    EXPECT_EQ(second->userCollection.first().status, benchly::StatusCode::Working);

    timers->confirmReset(second->team.teamHash);
    EXPECT_EQ(logged(first->team), (std::vector<int> { 1, 2, 3 })) << "already reset: nothing repeated";
    EXPECT_EQ(logged(second->team), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(first->userCollection.first().status, benchly::StatusCode::Vacation);
}

// Repeated from one row to every row; a change that arrives from elsewhere is not repeated
// again, and a team that left the board gets nothing.
TEST_F(BoardTimersTest, RepeatedOnceAndNotAgain)
{
    auto first = makeTeam();
    auto second = makeTeam();
    auto third = makeTeam();
    show({ first, second, third });
    bringTo(third, State::Paused); // paused before the press
    timers->_clickTimer(first->team.teamHash);
    for (const auto& record : { first, second, third })
        EXPECT_EQ(timerOf(record).state(), State::Running);
    EXPECT_EQ(logged(first->team), (std::vector<int> { 1 }));
    EXPECT_EQ(logged(second->team), (std::vector<int> { 1 }));
    EXPECT_EQ(logged(third->team), (std::vector<int> { 1, 2, 1 }));

    // The server's status for one team reaches only that row.
    timers->_listenerExternalEventChangeTimer(TimerChangedArgs { benchly::StatusCode::Off, second->team.teamHash });
    EXPECT_EQ(timerOf(second).state(), State::Reset);
    EXPECT_EQ(timerOf(first).state(), State::Running);
    EXPECT_EQ(timerOf(third).state(), State::Running);
    EXPECT_EQ(logged(first->team), (std::vector<int> { 1 }));

    // A team no longer shown takes its timer with it.
    show({ first, third });
    EXPECT_EQ(timers->timer(second->team.teamHash), nullptr);
    timers->_listenerExternalEventChangeTimer(TimerChangedArgs { benchly::StatusCode::Working, std::nullopt });
    timers->_listenerExternalEventChangeTimer(TimerChangedArgs { benchly::StatusCode::Working, second->team.teamHash });
    EXPECT_EQ(logged(second->team), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(sentStatuses(7).size(), 7u);
    EXPECT_EQ(requestCountAfter(100), 7u);
}

// The synchronisation of the board's refresh reports the user's status on the server where it
// differs from the local one; the row of that team follows it, logs and sends it, and nothing
// is repeated on the other rows. A synchronisation that does not report changes no timer.
TEST_F(BoardTimersTest, ServerReportedOwnStatusReachesItsRowThroughTheOwner)
{
    auto first = makeTeam();
    auto second = makeTeam();
    show({ first, second });
    syncAnswer = Json::array({ syncElement(first->team, 1), syncElement(second->team, 0) }).dump();

    blockingWait(TeamDataCore::instance().sync(true));
    EXPECT_EQ(timerOf(first).state(), State::Reset) << "not reported";
    EXPECT_TRUE(logged(first->team).empty());

    repaints.clear();
    blockingWait(TeamDataCore::instance().sync(true, /*reportOwnStatus=*/true));
    EXPECT_EQ(timerOf(first).state(), State::Running);
    EXPECT_EQ(timerOf(second).state(), State::Reset);
    EXPECT_EQ(logged(first->team), (std::vector<int> { 1 }));
    EXPECT_TRUE(logged(second->team).empty());
    EXPECT_EQ(TeamDataCore::instance().teams->value(first->team.teamHash)->myStatus, benchly::StatusCode::Working);
    EXPECT_EQ(repaints[first->team.teamHash], 1);
    EXPECT_EQ(repaints[second->team.teamHash], 0);
    // Two synchronisations and one status post.
    EXPECT_EQ(sentStatuses(3), (std::vector<int> { 1 }));

    // Now in line with the server: the next refresh reports nothing.
    blockingWait(TeamDataCore::instance().sync(true, true));
    EXPECT_EQ(logged(first->team), (std::vector<int> { 1 }));
    EXPECT_EQ(requestCountAfter(100), 4u);
}

// The controller's ticker notices a sleep and its timers rebuild every row from the log.
TEST_F(BoardTimersTest, WakeUpThroughTheControllerRebuildsEveryRow)
{
    HomeController controller;
    BoardTimers& board = controller.timers();
    auto first = makeTeam();
    auto second = makeTeam();
    board.setTeams({ first, second });
    const auto restored
        = [&] { return !board.isRestoring(first->team.teamHash) && !board.isRestoring(second->team.teamHash); };
    ASSERT_TRUE(QTest::qWaitFor(restored, 5000));
    board._clickTimer(first->team.teamHash); // both run
    ASSERT_TRUE(SettingsApp::setIsSyncTimerButton(false));
    board._clickTimer(second->team.teamHash); // the second pauses
    clock->advanceMs(10 * 60'000);
    ASSERT_EQ(board.timer(first->team.teamHash)->buttonText(), "10:00");

    // Asleep for an hour: the stopwatches have not counted it.
    controller.lastTickAt = clock->now();
    clock->setNow(clock->now().addSecs(3600));
    controller._wakeUpTick();
    ASSERT_TRUE(QTest::qWaitFor(restored, 5000));
    EXPECT_EQ(board.timer(first->team.teamHash)->buttonText(), "01:10");
    EXPECT_EQ(board.timer(first->team.teamHash)->state(), State::Running);
    EXPECT_EQ(board.timer(second->team.teamHash)->buttonText(), "00:00");
    EXPECT_EQ(board.timer(second->team.teamHash)->_getPauseTime(), QStringLiteral("01:10"));
    EXPECT_EQ(logged(first->team), (std::vector<int> { 1 }));
    EXPECT_EQ(logged(second->team), (std::vector<int> { 1, 2 }));
}
