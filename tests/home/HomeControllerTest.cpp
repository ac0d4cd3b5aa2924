// The board's controller without a window: the ticker's wake-up detection, the order of the
// rows, the stored geometry, fading, the drag and the close path.
#include "support/HomeFixture.h"

#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/TimeLogger.h"

#include <boxstore/BoxStore.h>

namespace {

// Calls the controller's handlers directly against a fake platform and reads the results from its
// signals, the stored settings, the fake window and the recorded exit codes. HomeFixture supplies
// the controller, the fakes and showTeam, which adds a team to the controller's shownTeams.
// Wake-up and fading run from case tables, so a new case is one more row; the other tests are
// single scenarios whose steps build on each other. SettingsApp, GlobalVar, Notify, TimeLogger and
// the box store are reached through static calls or shared instances, so their state does not
// belong to the controller under test.
const QDateTime kMorning(QDate(2026, 3, 2), QTime(9, 0));

// --- wake-up detection ----------------------------------------------------------------------

struct TickCase {
    const char* name;
    // Each step is added to the time of the tick before it, so a negative step sets the clock
    // back.
    std::vector<qint64> wallClockSteps; // ms the wall clock moves before each tick
    int expectedWakeups;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the object's bytes.
void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

// The limit is strict and measured from the previous tick: 5000 ms is no gap, 5001 ms is one. The
// second row moves the clock 14 seconds in total without a wake-up, which holds because the
// reference advances with the ticks. A step backwards gives a negative gap and counts as none.
const TickCase kTickCases[] = {
    { "RegularTicks", { 1000, 1000, 1000 }, 0 },
    { "TicksUpToFiveSecondsApart", { 1000, 3000, 5000, 5000 }, 0 },
    { "TenMinutesAsleep", { 1000, 600'000, 1000, 1000 }, 1 },
    { "ClockSetTenSecondsAhead", { 1000, 11'000, 1000 }, 1 },
    { "ClockSetBack", { 1000, -10'000, 1000, -3'600'000, 1000 }, 0 },
    { "JustOverFiveSeconds", { 5001 }, 1 },
    { "TwoSleeps", { 7000, 1000, 3'600'000 }, 2 },
};

class WakeUpTest : public HomeFixture, public ::testing::WithParamInterface<TickCase> { };

TEST_P(WakeUpTest, GapOnTheWallClockBroadcastsOneWakeup)
{
    ManualClock clock(kMorning);
    // Seeds the reference so that the first step is measured too; JustOverFiveSeconds has a single
    // step and depends on it.
    controller->lastTickAt = clock.now();
    int wakeups = 0;
    int ticks = 0;
    QObject::connect(controller.get(), &HomeController::wokeUp, [&](const WakeupArgs&) { ++wakeups; });
    QObject::connect(controller.get(), &HomeController::ticked, [&] { ++ticks; });
    for (qint64 step : GetParam().wallClockSteps) {
        clock.setNow(clock.now().addMSecs(step));
        controller->_wakeUpTick();
    }
    EXPECT_EQ(wakeups, GetParam().expectedWakeups);
    EXPECT_EQ(ticks, int(GetParam().wallClockSteps.size())) << "every tick redraws";
}

// The case name becomes the suffix of the test name, so it must be unique in its table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Home, WakeUpTest, ::testing::ValuesIn(kTickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- order of the rows ------------------------------------------------------------------------

using SortedTeamsTest = HomeFixture;

// Names compare by code value, not by the rules of a language: the empty name first, then A (65),
// Z (90), a (97), b (98) and Ä (196). The two teams named "a" keep the order in which they were
// shown, so the sort has to be stable.
TEST_F(SortedTeamsTest, ByCharacterCodeEqualNamesInCollectionOrder)
{
    showTeam("b", "hash-b");
    showTeam("a", "hash-a1");
    showTeam("A", "hash-A");
    showTeam("", "hash-empty");
    showTeam("a", "hash-a2");
    showTeam("Ä", "hash-umlaut");
    showTeam("Z", "hash-Z");
    QStringList order;
    for (const auto& record : HomeController::sortedTeams(*controller->shownTeams))
        order << record->team.teamHash;
    EXPECT_EQ(order, QStringList({ "hash-empty", "hash-A", "hash-Z", "hash-a1", "hash-a2", "hash-b", "hash-umlaut" }));
}

// --- the watch check after a refresh ------------------------------------------------------------

using WatchCheckTest = HomeFixture;

TEST_F(WatchCheckTest, CoworkersOnlineAreAnnouncedOnceAndTheirWatchesDropped)
{
    ASSERT_TRUE(SettingsApp::setNotifyTypeAlert(false));
    ASSERT_TRUE(SettingsApp::setNotifyTypeSound(false));
    const User me { "Me", "", "me-hash-000000000000000000000000", benchly::StatusCode::Working };
    const User working { "Ann", "", "ann-hash", benchly::StatusCode::Working };
    const User busy { "Bob", "", "bob-hash", benchly::StatusCode::Busy };
    const User paused { "Cid", "", "cid-hash", benchly::StatusCode::Pause };
    showTeam("T1", "team-1", { me, working, busy, paused });
    // This team is not passed to showTeam, so shownTeams has no entry for its hash when the
    // watches are checked.
    Team gone;
    gone.teamHash = "team-gone";
    Notify& notify = Notify::instance();
    notify.addNotify(working, controller->shownTeams->value("team-1")->team);
    notify.addNotify(busy, controller->shownTeams->value("team-1")->team);
    notify.addNotify(paused, controller->shownTeams->value("team-1")->team);
    notify.addNotify(User { "Dan", "", "dan-hash", benchly::StatusCode::Working }, gone);

    controller->_checkNotify();

    QStringList titles;
    for (const auto& shown : platform.desktopNotifier.shown)
        titles << shown.title;
    EXPECT_EQ(titles, QStringList({ "User Ann is online", "User Bob is online" }));
    // The label matches the one watch that is left, not the two announcements just made.
    EXPECT_EQ(platform.badge.label(), "1");
    using Pair = QPair<QString, QString>;
    EXPECT_EQ(notify.watchedPairs(), QList<Pair>({ Pair("cid-hash", "team-1") }))
        << "the offline coworker stays watched; the team that is gone drops its watch silently";

    // The next pass announces nobody again.
    controller->_checkNotify();
    // The notifier's list is not cleared between the passes, so 2 means that the second pass added
    // nothing.
    EXPECT_EQ(platform.desktopNotifier.shown.size(), 2);
}

// --- stored geometry --------------------------------------------------------------------------

using StoredGeometryTest = HomeFixture;

TEST_F(StoredGeometryTest, OnlyTheBoardWithTeamsStoresItsGeometry)
{
    FakeWindowManager& window = platform.windowManager;
    // These values stay the same for the next two rounds, so the shown team alone decides whether
    // they are stored.
    window.positionValue = { 300, 200 };
    window.sizeValue = { 221.6, 98 };

    // Before any team is shown nothing is stored.
    controller->onWindowMoved();
    controller->onWindowResized();
    EXPECT_FALSE(SettingsApp::getWindowPosition().has_value());
    EXPECT_FALSE(SettingsApp::getWindowSize().has_value());

    showTeam("MyTeam", "hash-1");
    controller->onWindowMoved();
    controller->onWindowResized();
    // The getter returns an optional, and an empty one never equals a value, so this also proves
    // that something was stored.
    EXPECT_EQ(SettingsApp::getWindowPosition(), QPointF(300, 200));
    EXPECT_EQ(SettingsApp::getWindowSize(), QSizeF(221.6, 98));
    // Reads the raw entry: x and y joined by a colon, whole numbers written with one decimal.
    EXPECT_EQ(settings.valueOnDisk("windowPosition"), "300.0:200.0");

    // The settings screen is open: its geometry is not the board's.
    GlobalVar::instance().isHomeScreen = false;
    window.positionValue = { 10, 20 };
    window.sizeValue = { 700, 500 };
    controller->onWindowMoved();
    controller->onWindowResized();
    EXPECT_EQ(SettingsApp::getWindowPosition(), QPointF(300, 200));
    EXPECT_EQ(SettingsApp::getWindowSize(), QSizeF(221.6, 98));
    // The flag sits in a shared instance that outlives this controller; left false, it would keep
    // later tests in the same process from storing geometry.
    GlobalVar::instance().isHomeScreen = true;
}

// --- fading -------------------------------------------------------------------------------------

struct FadeCase {
    const char* name;
    bool transparency;
    // Given from 0 to 100, while the window's opacity runs from 0 to 1: 30 becomes 0.3.
    double percent;
    double afterBlur;
    // Expected after a focus and also after a restore.
    double afterFocus;
};

void PrintTo(const FadeCase& c, std::ostream* out) { *out << c.name; }

const FadeCase kFadeCases[] = {
    { "ThirtyPercent", true, 30, 0.3, 1.0 },
    { "SeventyFivePercent", true, 75, 0.75, 1.0 },
    { "SwitchedOffNeverChangesOpacity", false, 30, 0.5, 0.5 },
};

class FadingTest : public HomeFixture, public ::testing::WithParamInterface<FadeCase> { };

TEST_P(FadingTest, BlurFadesFocusAndRestoreBringBack)
{
    const FadeCase& c = GetParam();
    ASSERT_TRUE(SettingsApp::setIsWindowTransparency(c.transparency));
    ASSERT_TRUE(SettingsApp::setWindowTransparency(c.percent));
    FakeWindowManager& window = platform.windowManager;
    // A start value that is neither a faded value from the table nor full opacity, so the
    // switched-off case can show that nothing was written.
    window.opacityValue = 0.5;

    controller->onWindowBlur();
    EXPECT_DOUBLE_EQ(window.opacityValue, c.afterBlur);
    controller->onWindowFocus();
    EXPECT_DOUBLE_EQ(window.opacityValue, c.afterFocus);
    // Fades again first; otherwise the focus above would already have set the opacity that the
    // restore is checked for.
    controller->onWindowBlur();
    controller->onWindowRestore();
    EXPECT_DOUBLE_EQ(window.opacityValue, c.afterFocus);
}

INSTANTIATE_TEST_SUITE_P(Home, FadingTest, ::testing::ValuesIn(kFadeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- drag -----------------------------------------------------------------------------------------

using DragTest = HomeFixture;

// The drag starts with the pointer's offset inside the window, and each move places the window at
// the cursor minus that offset: (530, 408) - (30, 8) = (500, 400).
TEST_F(DragTest, WindowFollowsThePointerMinusTheGrabOffset)
{
    FakeWindowManager& window = platform.windowManager;
    int headerChanges = 0;
    QObject::connect(controller.get(), &HomeController::headerChanged, [&] { ++headerChanges; });

    controller->_dragStart({ 30, 8 });
    EXPECT_TRUE(controller->isDragging);
    window.cursor = { 530, 408 };
    controller->_dragMove();
#ifndef Q_OS_MACOS
    EXPECT_EQ(window.positionValue, QPointF(500, 400));
#endif
    controller->_dragEnd();
    EXPECT_FALSE(controller->isDragging);
    // One move lies between start and end, so a count of 2 also shows that moving emits no header
    // change.
    EXPECT_EQ(headerChanges, 2) << "start and end redraw the header";

    // If the drag were still active, this cursor would put the window at (870, 892).
    window.cursor = { 900, 900 };
    controller->_dragMove();
    EXPECT_EQ(window.positionValue, QPointF(500, 400)) << "no move after the drag ended";
}

// --- the end of the application ---------------------------------------------------------------

using ClosePathTest = HomeFixture;

// The store must be loaded before anything is logged. The fixture records exit codes instead of
// ending the process, which lets the test look at the store after the exit.
TEST_F(ClosePathTest, CloseRequestClosesTheBoxStoreThenExitsWithZero)
{
    blockingWait(controller->_loadBoxStore());
    Team team;
    team.name = "MyTeam";
    team.teamHash = "close-path-team";
    // Logging opens the team's box, named "timerLog_" plus the team hash; without an open box the
    // check after the close would prove nothing.
    TimeLogger::instance().addLogTeam(team, benchly::StatusCode::Working, kMorning);
    boxstore::BoxStore& store = boxstore::BoxStore::instance();
    EXPECT_EQ(QString::fromStdString(store.folder()), home.filePath("Documents"));
    ASSERT_TRUE(store.isBoxOpen("timerLog_close-path-team"));

    controller->onWindowClose();
    // No event loop runs in between, so the whole close path has to finish before onWindowClose
    // returns.
    ASSERT_EQ(exitCodes.size(), 1u);
    EXPECT_EQ(exitCodes[0], 0);
    EXPECT_FALSE(store.isBoxOpen("timerLog_close-path-team")) << "the time log is flushed and closed first";

    // A second request (the system's close after the user's) ends nothing twice.
    blockingWait(controller->_closeWindowManual());
    EXPECT_EQ(exitCodes.size(), 1u);
}

TEST_F(ClosePathTest, BoardTakesOverTheWindowsCloseRequest)
{
    controller->initState();
    EXPECT_TRUE(platform.windowManager.preventClose);
    ASSERT_EQ(platform.windowManager.listeners.size(), 1u);
    // The window manager outlives the controller, so the destructor has to take the listener out,
    // or an entry for a destroyed object would remain.
    controller.reset();
    EXPECT_TRUE(platform.windowManager.listeners.empty());
}

} // namespace
