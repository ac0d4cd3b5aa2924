// The board's screen on the offscreen platform: the header, the waiting indicator, the rows in
// order and kept by team hash across redraws.
#include "support/HomeFixture.h"

#include "gui/models/AwayWatch.h"
#include "gui/models/BoardTimers.h"
#include "core/records/SettingsApp.h"
#include "core/models/TimeLogger.h"
#include "gui/screens/HomePage.h"
#include "support/ManualClock.h"
#include "gui/widgets/AwayQuestionDialog.h"
#include "gui/widgets/HomeHeader.h"
#include "gui/widgets/TeamAvatarWidget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Tests the board's page through the widgets a user would see, found by object name, with fakes
// for the window and the away monitor. The fixture shows a fresh page for each test; refreshWith
// fills the shared TeamDataCore, hands its teams to the page's own controller and emits the signal
// that makes the page redraw. The tests change shared state first, then emit a signal or send
// mouse events, and read the widgets afterwards. The last test adds a manual clock and the box
// store to follow an answer into the time log.
class HomePageTest : public HomeFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the page and its controller are built on the environment it
        // prepares.
        HomeFixture::SetUp();
        page = std::make_unique<HomePage>();
        // Children report isVisible() only when their ancestors are shown, so the visibility
        // checks depend on the show() that follows.
        page->resize(400, 200);
        page->show();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the page goes while the fixture's environment still exists.
        page.reset();
        HomeFixture::TearDown();
    }

    // Shows the teams of the collection on the page, as a refresh does.
    void refreshWith(const QList<QPair<QString, QString>>& namesAndHashes)
    {
        // Starts from an empty collection, so a team left out of the list counts as gone. The kept
        // rows are matched by hash, not by record.
        TeamDataCore& core = TeamDataCore::instance();
        core.clear();
        for (const auto& [name, hash] : namesAndHashes) {
            Team team;
            team.name = name;
            team.teamHash = hash;
            core.addTeam(team);
            core.teams->value(hash)->userCollection = { User { "", "", "me", benchly::StatusCode::None } };
        }
        // The collection must be in place before the signal, since the page takes its rows from it
        // while handling teamsChanged.
        page->controller().shownTeams = core.teams;
        emit page->controller().teamsChanged();
    }

    std::unique_ptr<HomePage> page;
};

TEST_F(HomePageTest, HeaderShowsVersionAndButtonsWithTheirNames)
{
    HomeHeader* header = page->findChild<HomeHeader*>("homeHeader");
    ASSERT_TRUE(header);
    // The versions are read at the redraw, so both are set before the signal: 0.9.3 against 0.9.4
    // shows the dot, equal versions hide it.
    GlobalVar::instance().currentVersion = "0.9.3";
    GlobalVar::instance().lastVersion = "0.9.4";
    emit page->controller().headerChanged();
    EXPECT_EQ(page->findChild<QLabel*>("versionLabel")->text(), "Ver 0.9.3");
    auto* dot = page->findChild<QToolButton*>("newVersionDot");
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->isVisible());
    EXPECT_EQ(dot->toolTip(), "Available new version");

    GlobalVar::instance().lastVersion = "0.9.3";
    // Uses the regular tick instead of headerChanged, so a changed version shows up without a
    // header signal of its own.
    emit page->controller().ticked();
    EXPECT_FALSE(dot->isVisible()) << "the dot follows the versions at every redraw";

#ifndef Q_OS_MACOS
    auto* close = page->findChild<QToolButton*>("closeAppButton");
    auto* minimize = page->findChild<QToolButton*>("minimizeAppButton");
    ASSERT_TRUE(close && minimize) << "close and minimise on Linux and Windows";
    EXPECT_EQ(close->toolTip(), "Close app");
    EXPECT_EQ(close->accessibleName(), "Close app");
    EXPECT_EQ(minimize->toolTip(), "Minimize app");
    EXPECT_GE(close->width(), 22);

    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(platform.windowManager.minimized);
    // The click runs the close path through to the recorded exit code before it returns; the page
    // itself stays alive for TearDown.
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_EQ(exitCodes, std::vector<int>({ 0 }));
#endif
}

TEST_F(HomePageTest, SettingsButtonTurnsRedWithOutwardArrowsWhileDragging)
{
    auto* settings = page->findChild<QToolButton*>("settingsButton");
    ASSERT_TRUE(settings);
    EXPECT_GE(settings->width(), 28);
    EXPECT_GE(settings->height(), 24);
    // Remembers the text at rest, so the checks below compare against it and do not depend on a
    // particular glyph.
    const QString gear = settings->text();
    EXPECT_TRUE(settings->styleSheet().contains("#2196f3"));

    HomeHeader* header = page->header();
    // Text and colour must change together; either one alone satisfies neither of the two checks.
    const auto looksDragged = [&] { return settings->text() != gear && settings->styleSheet().contains("#f44336"); };
    const auto looksAtRest = [&] { return settings->text() == gear && settings->styleSheet().contains("#2196f3"); };

    // A plain click, even with a pointer that trembles by a pixel, is no drag.
    platform.windowManager.cursor = { 500, 300 };
    platform.windowManager.positionValue = { 200, 100 };
    // Pressing alone must not start a drag. The following move of one pixel each way stays below
    // Qt's start distance, which is 10 by default.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(120, 10));
    EXPECT_FALSE(page->controller().isDragging);
    EXPECT_TRUE(looksAtRest());
    QTest::mouseMove(header, QPoint(121, 11));
    EXPECT_FALSE(page->controller().isDragging);
    EXPECT_TRUE(looksAtRest());
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(121, 11));
    EXPECT_FALSE(page->controller().isDragging);
    EXPECT_TRUE(looksAtRest());
    EXPECT_EQ(platform.windowManager.positionValue, QPointF(200, 100)) << "a click does not move the window";

    // Moved by the drag distance while pressed: the drag begins, grabbed where the press was.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(120, 10));
    // Asks Qt for the distance, as it can be configured. The event position carries the pointer
    // over the threshold, while the window's new position comes from the fake's cursor, so both
    // move by the same amount.
    const int distance = QApplication::startDragDistance();
    platform.windowManager.cursor = QPointF(500 + distance, 300);
    QTest::mouseMove(header, QPoint(120 + distance, 10));
    EXPECT_TRUE(page->controller().isDragging);
    EXPECT_TRUE(looksDragged());
    // The grab offset counts from the page's corner, so the press point is mapped out of the
    // header's coordinates. It is the point of the press, not the one where the threshold was
    // crossed; otherwise the window would lag behind the pointer by the drag distance.
    const QPointF grab = header->mapTo(page.get(), QPoint(120, 10));
    EXPECT_EQ(platform.windowManager.positionValue, QPointF(500 + distance, 300) - grab);
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(120 + distance, 10));
    EXPECT_FALSE(page->controller().isDragging);
    EXPECT_TRUE(looksAtRest());

    // Created after the drags, so the count covers this click alone.
    QSignalSpy opened(page.get(), &HomePage::openSettings);
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(HomePageTest, SpinnerUntilTeamsThenRowsSortedAndKeptByTeamHash)
{
    auto* spinner = page->findChild<QWidget*>("busySpinner");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible()) << "no team known yet";

    refreshWith({ { "b", "hash-b" }, { "A", "hash-A" }, { "a", "hash-a" } });
    EXPECT_FALSE(spinner->isVisible());
    // The teams arrive as b, A, a and are sorted by character code: A (65), a (97), b (98).
    EXPECT_EQ(page->rowOrder(), QStringList({ "hash-A", "hash-a", "hash-b" }));
    // Keeps the pointers to check after the next refresh that the same widgets are still in use.
    TeamAvatarWidget* rowB = page->row("hash-b");
    TeamAvatarWidget* rowA = page->row("hash-A");
    ASSERT_TRUE(rowB && rowA);

    // Renamed and one team gone: the kept rows are the same widgets, in the new order.
    refreshWith({ { "0 first", "hash-b" }, { "A", "hash-A" } });
    // "0 first" begins with code 48, below A at 65, so the renamed team moves to the top while its
    // hash still finds its row.
    EXPECT_EQ(page->rowOrder(), QStringList({ "hash-b", "hash-A" }));
    EXPECT_EQ(page->row("hash-b"), rowB);
    EXPECT_EQ(page->row("hash-A"), rowA);
    EXPECT_EQ(page->row("hash-a"), nullptr);
    // Counted without running the event loop, so a row that was merely scheduled for deletion and
    // still a child of the page would be found here.
    EXPECT_EQ(page->findChildren<QWidget*>("teamAvatarWidget").size(), 2) << "the dropped row is gone";
}

// The question after a time away is a window of its own beside the board; its answer reaches
// the time log, a press on the timer takes it back, and the test hook answers it unseen.
TEST_F(HomePageTest, TheQuestionAfterATimeAwayStandsBesideTheBoardAndItsAnswerIsLogged)
{
    using namespace std::chrono_literals;
    // The time log lives in the box store, so the store has to be loaded before a timer restores
    // from it or writes to it.
    blockingWait(page->controller()._loadBoxStore());
    ASSERT_TRUE(SettingsApp::setIsAskAfterIdle(true));
    const QDate day(2026, 12, 15);
    ManualClock clock(QDateTime(day, QTime(9, 0)));
    // Position and size of the board, from which the question's place is worked out further down.
    platform.windowManager.positionValue = { 100, 80 };
    platform.windowManager.sizeValue = { 400, 200 };
    refreshWith({ { "Crew", "away-question-team" } });
    BoardTimers& timers = page->controller().timers();
    // A newly shown team restores its timer asynchronously; the press has to wait for that, and
    // qWaitFor keeps the event loop running meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timers.isRestoring("away-question-team"); }, 5000));
    // Starts the timer at the clock's 09:00, the first line of the log checked below.
    timers._clickTimer("away-question-team");
    const Team team = TeamDataCore::instance().teams->value("away-question-team")->team;

    AwayWatch& away = page->controller().away();
    // No input from `since`, seen a second before `back`; then input at `back`.
    const auto awayFor = [&](QTime since, QTime back) {
        // Two polls make one absence. For 10:12 to 10:54 the first runs at 10:53:59 with 2,519,000
        // ms idle, which puts the last input at exactly 10:12:00; the second, with no idle time,
        // marks the return at 10:54.
        clock.setNow(QDateTime(day, back).addSecs(-1));
        platform.awayMonitor.idle = std::chrono::milliseconds(since.msecsTo(back) - 1000);
        away._pollIdle();
        clock.setNow(QDateTime(day, back));
        platform.awayMonitor.idle = 0ms;
        away._pollIdle();
    };
    awayFor(QTime(10, 12), QTime(10, 54));
    AwayQuestionDialog* dialog = page->awayQuestion();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // Not modal, so the board stays usable and a press on its timer can still reach it while the
    // question is open.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->findChild<QLabel*>("awayQuestionText")->text(), "You were away from 10:12 to 10:54 (42 min).");
    // 508 is the board's left edge 100 plus its width 400 plus a gap of 8.
    EXPECT_EQ(dialog->pos(), QPoint(508, 80)) << "right of the board, at its top";
    auto* keep = dialog->findChild<QPushButton*>("keepAsWorkButton");
    auto* pause = dialog->findChild<QPushButton*>("countAsPauseButton");
    ASSERT_TRUE(keep && pause);
    EXPECT_EQ(keep->accessibleName(), "Keep as work");
    EXPECT_EQ(pause->accessibleName(), "Count as pause");

    // Answers a minute after the return, so the log can tell the two times apart.
    clock.setNow(QDateTime(day, QTime(10, 55)));
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->awayQuestion(); }, 5000)) << "the answered question closes";
    // The timer is rebuilt from the log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timers.isRestoring("away-question-team"); }, 5000));
    // The stop is dated back to the start of the absence, 10:12, and work resumes at the moment of
    // the answer, 10:55, not at the return at 10:54.
    EXPECT_EQ(TimeLogger::instance().showRawLog(team),
              "start 2026-12-15 09:00:00.000  \n"
              "stop 2026-12-15 10:12:00.000  \n"
              "start 2026-12-15 10:55:00.000  \n");

    // A press on the timer takes an open question back.
    awayFor(QTime(11, 20), QTime(11, 40));
    ASSERT_TRUE(page->awayQuestion());
    // This press stops the running timer at 11:40, where awayFor left the clock; the next one
    // starts it again at the same time.
    timers._clickTimer("away-question-team");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->awayQuestion(); }, 5000));

    // The test hook answers the next question without showing it.
    timers._clickTimer("away-question-team");
    // Has to be set before the absence, because the question is answered within the poll that
    // notices the return.
    AwayQuestionDialog::setNextAnswer(AwayQuestionDialog::Choice::KeepAsWork);
    awayFor(QTime(12, 0), QTime(12, 30));
    EXPECT_FALSE(page->awayQuestion());
    // The text is kept even though no dialog appeared, so the wording can still be checked.
    EXPECT_EQ(AwayQuestionDialog::lastText(), "You were away from 12:00 to 12:30 (30 min).");
    // The question is settled in the model as well, not just absent from the screen.
    EXPECT_FALSE(away.openQuestion());
    // The last entry is still the restart at 11:40; a pause would have added a stop at 12:00 after
    // it.
    EXPECT_TRUE(TimeLogger::instance().showRawLog(team).endsWith("start 2026-12-15 11:40:00.000  \n"))
        << "kept as work: nothing logged";
}

} // namespace
