// The team row (TeamAvatarWidget) as the user meets it: the long press on the timer and its two dialogs, the
// refusal texts, the menus' contents, removing a member, the special statuses, the connection
// icon and the repaint of one second.
#include "BoardFixture.h"

#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/models/WorkTimer.h"
#include "gui/widgets/ActionMenuDialog.h"
#include "gui/widgets/AlertNotifyDialog.h"
#include "gui/widgets/AvatarScrollArea.h"
#include "gui/widgets/AvatarWidget.h"
#include "gui/widgets/ResetTimerDialog.h"
#include "gui/widgets/TeamAvatarWidget.h"
#include "gui/widgets/TimerButtonWidget.h"

#include <QDir>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <set>

namespace {

// What the next popup showed: its kind, its texts and its actions' tooltips in order.
struct Seen {
    // Holds "alert", "menu", "reset small" or "reset full". A popup of any other type leaves it
    // empty, so a comparison with the expected kind then fails.
    QString kind;
    QString text; // alert text or menu title
    std::vector<QString> actions;
    // Font pixel size of a menu's action buttons. Each action overwrites the value, so the last
    // button's size is what remains; alerts and reset dialogs leave it at 0.
    int iconSize = 0;
};

} // namespace

// Fixture for the row's tests. A test builds a row with makeTile, arms the next popup with
// answerNext, triggers the popup through a signal, a mouse event or a direct call, and then reads
// `seen`. Arming has to come before the trigger, because the handler both records the popup and
// answers it.
class TeamAvatarWidgetTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        // Watches live in a singleton, so one left by an earlier test would change which action a
        // coworker's menu offers.
        Notify::resetInstance();
        // With 5 the timer's long press opens the full reset dialog and with 4 the small one.
        // Tests that depend on the count set their own value after this.
        TeamDataCore::instance().maxUserCount = 5;
    }
    void TearDown() override
    {
        // The handler made by answerNext captures this fixture. Left installed, it could run in a
        // later test with a pointer to a destroyed object.
        PopupDialog::setNextAnswer(nullptr);
        Notify::resetInstance();
        BoardTest::TearDown();
    }

    // A row for the team, which the board's timers show together with `others`.
    std::unique_ptr<TeamAvatarWidget> makeTile(const std::shared_ptr<TeamComplex>& record,
                                               std::vector<std::shared_ptr<TeamComplex>> others = {})
    {
        // The row's own team goes first and the others follow. The vector is taken by value, so
        // the caller's list is not touched.
        others.insert(others.begin(), record);
        // The board's timers must know the teams before the widget is built on them. This is also
        // where a state in the time log is restored, so a test that wants a running clock writes
        // its log entries before calling makeTile.
        show(others);
        auto tile = std::make_unique<TeamAvatarWidget>(record, *timers);
        // No layout surrounds the row, so it gets its size by hand: a fixed width and the height
        // it asks for itself.
        tile->resize(400, tile->sizeHint().height());
        tile->show();
        return tile;
    }

    // Answers the next popup: records what it showed and clicks the button named `click`
    // (nothing: a click outside).
    void answerNext(const QString& click = QString())
    {
        // Clears the result of an earlier popup, so that a later ASSERT_TRUE(seen) proves a popup
        // opened for this step and not for the one before.
        seen.reset();
        // `click` is captured by value because the handler runs after this method has returned.
        PopupDialog::setNextAnswer([this, click](PopupDialog& popup) {
            Seen s;
            if (auto* alert = qobject_cast<AlertNotifyDialog*>(&popup)) {
                s.kind = QStringLiteral("alert");
                s.text = alert->findChild<QLabel*>(QStringLiteral("alertNotifyText"))->text();
            } else if (auto* menu = qobject_cast<ActionMenuDialog*>(&popup)) {
                s.kind = QStringLiteral("menu");
                // The title label is optional. A menu without one, such as the more-status menu,
                // leaves the text empty.
                if (auto* title = menu->findChild<QLabel*>(QStringLiteral("actionMenuTitle")))
                    s.text = title->text();
                for (const auto& action : menu->actions()) {
                    // The button is looked up by the action's id, so the tooltips are collected in
                    // the order of the menu's action list.
                    QToolButton* button = menu->button(action.id);
                    s.actions.push_back(button->toolTip());
                    s.iconSize = button->font().pixelSize();
                }
            } else if (auto* reset = qobject_cast<ResetTimerDialog*>(&popup)) {
                s.kind = reset->form() == ResetTimerDialog::Form::Small ? QStringLiteral("reset small")
                                                                        : QStringLiteral("reset full");
                // The texts come in the order in which findChildren returns the buttons, and the
                // expected { "Yes", "No" } is compared in that order.
                for (QPushButton* button : reset->findChildren<QPushButton*>())
                    s.actions.push_back(button->text());
                if (auto* question = reset->findChild<QLabel*>(QStringLiteral("resetTimerQuestion")))
                    s.text = question->text();
            }
            // Stored before the click, so the record is kept even when the named button is missing
            // and the handler stops at the assertion below.
            seen = s;
            if (!click.isEmpty()) {
                auto* target = popup.findChild<QAbstractButton*>(click);
                // A fatal assertion inside a lambda leaves the lambda and not the test. The test
                // is marked as failed but runs on with the popup unanswered.
                ASSERT_TRUE(target) << click.toStdString();
                QTest::mouseClick(target, Qt::LeftButton);
            }
        });
    }

    // Empty until the handler of answerNext has run, which makes "no popup opened" different from
    // "a popup with empty texts".
    std::optional<Seen> seen;
};

TEST_F(TeamAvatarWidgetTest, LongPressOnTheTimerAsksToReset)
{
    // One long press: the user count that picks the dialog's form, the button to click (an empty
    // name dismisses the dialog), and whether the clock must end up reset.
    struct Case {
        int maxUserCount;
        const char* click;
        const char* kind;
        std::vector<QString> buttons;
        bool reset;
    };
    const std::vector<Case> cases {
        { 4, "resetTimerButton", "reset small", { "Reset?" }, true },
        { 4, "", "reset small", { "Reset?" }, false },
        { 5, "resetTimerYesButton", "reset full", { "Yes", "No" }, true },
        { 5, "resetTimerNoButton", "reset full", { "Yes", "No" }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.click);
        // Set for each case, since it decides the form: 4 gives the single "Reset?" button, 5
        // gives the question with "Yes" and "No".
        TeamDataCore::instance().maxUserCount = c.maxUserCount;
        auto record = makeTeam();
        // A second row shows what the board is told: the confirmed reset is repeated there.
        auto other = makeTeam();
        auto tile = makeTile(record, { other });
        QPushButton* button = tile->findChild<QPushButton*>(QStringLiteral("timerButton"));
        QTest::mouseClick(button, Qt::LeftButton); // running, here and on the other row
        // Proves that the start was repeated on the other row. Without it the later log comparison
        // could not tell a missed reset from a row that was never started.
        ASSERT_EQ(timerOf(other).state(), WorkTimer::State::Running);

        answerNext(QString::fromLatin1(c.click));
        QTest::mousePress(button, Qt::LeftButton);
        // Moves the test clock instead of waiting. At the release 600 ms count as held, which is
        // enough for a long press rather than a tap.
        clock->advanceMs(600);
        QTest::mouseRelease(button, Qt::LeftButton);

        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->kind, c.kind);
        EXPECT_EQ(seen->actions, c.buttons);
        // The question is compared for the full form alone; the small one is judged by its kind
        // and its button.
        if (c.maxUserCount >= 5)
            EXPECT_EQ(seen->text, "Reset timer?");
        // Resetting a running clock first stops it, so the start (1) is followed by a stop (2) and
        // a reset (3). A dismissed dialog leaves just the start, and the clock keeps running.
        const std::vector<int> expectedLog = c.reset ? std::vector<int> { 1, 2, 3 } : std::vector<int> { 1 };
        EXPECT_EQ(logged(record->team), expectedLog);
        EXPECT_EQ(logged(other->team), expectedLog) << "what the board was told";
        EXPECT_EQ(tile->timer()->state(), c.reset ? WorkTimer::State::Reset : WorkTimer::State::Running);
    }
}

// Every refusal, with its fixed text.
TEST_F(TeamAvatarWidgetTest, RefusalTexts)
{
    // One refused gesture. `longTap` picks the signal, `onMe` picks the user's own avatar or the
    // coworker's, and a non-empty `click` means that a menu opens before the alert.
    struct Case {
        const char* name;
        bool admin;
        bool ownTeam;
        bool longTap;
        bool onMe;
        int coworkerStatus;
        const char* click; // in the menu, when one opens first
        const char* text;
    };
    // The cases also fix the order of the checks: a long tap on oneself with admin mode off
    // reports the admin mode, and "It's you" appears once that mode is on. Statuses 1, 10 and 11
    // all count as online for a watch.
    const std::vector<Case> cases {
        { "tap on me", false, true, false, true, 0, "", "It's you" },
        { "long tap, admin mode off", false, true, true, false, 0, "", "Admin mode is disabled" },
        { "long tap on me, admin mode off", false, true, true, true, 0, "", "Admin mode is disabled" },
        { "long tap on me, admin mode on", true, true, true, true, 0, "", "It's you" },
        { "long tap in a team of another owner", true, false, true, false, 0, "", "You are not owner" },
        { "watch a coworker who works", false, true, false, false, 1, "notifyMeAction", "User already is online" },
        { "watch a busy coworker", false, true, false, false, 11, "notifyMeAction", "User already is online" },
        { "watch a coworker working overtime", false, true, false, false, 10, "notifyMeAction",
          "User already is online" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the menu cases answerNext is called later, inside the handler, so the previous case's
        // result has to be cleared here. Otherwise it could pass for this one's alert.
        seen.reset();
        SettingsApp::setIsAdministratorMode(c.admin);
        auto record
            = makeTeam({ coworker(QStringLiteral("Ann"), c.coworkerStatus) },
                       c.ownTeam ? QString::fromLatin1(myHash) : QStringLiteral("SomeoneElse0123456789abcdefghij"));
        auto tile = makeTile(record);
        // Avatars are named by their index in the team: 0 is the user, 1 is Ann.
        auto* avatar = tile->findChild<AvatarWidget*>(QString::fromLatin1(c.onMe ? "avatar_0" : "avatar_1"));
        ASSERT_TRUE(avatar);

        if (*c.click) {
            // The menu opens first; the alert follows the click in it.
            const QString click = QString::fromLatin1(c.click);
            // This handler answers the menu without recording it, so `seen` describes the alert
            // that comes after.
            PopupDialog::setNextAnswer([this, click](PopupDialog& popup) {
                auto* button = popup.findChild<QAbstractButton*>(click);
                ASSERT_TRUE(button);
                // Armed before the click, because the click itself may open the alert.
                answerNext();
                QTest::mouseClick(button, Qt::LeftButton);
            });
        } else {
            answerNext();
        }
        // The signals are emitted directly, which leaves the timing of a press out of this test;
        // it checks how the row reacts to each gesture.
        if (c.longTap)
            emit avatar->longPressed();
        else
            emit avatar->clicked();

        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->kind, "alert");
        EXPECT_EQ(seen->text, c.text);
        // A refusal must have no side effect: the coworker, last in the collection, is not
        // watched, and the team still has its two members.
        EXPECT_FALSE(Notify::instance().isNotify(record->userCollection.last()));
        EXPECT_EQ(record->userCollection.size(), 2);
    }
}

// The menus: titles, actions in order (tooltips), icon sizes.
TEST_F(TeamAvatarWidgetTest, MenuContents)
{
    SettingsApp::setIsAdministratorMode(true);
    auto record = makeTeam({ coworker(QStringLiteral("Ann")), coworker(QStringLiteral("Bob")) });
    auto other = makeTeam({ coworker(QStringLiteral("Bob")) });
    auto tile = makeTile(record);
    // The watch is stored with the other team, yet Bob's menu in this row must offer "Cancel
    // notify": the menu asks about the person, whichever team the watch came from.
    Notify::instance().addNotify(record->userCollection[2], other->team); // Bob, watched from another team

    // `open` calls the row's menu method directly, so a case needs neither an avatar nor a
    // gesture. `title` is empty for the menu that has none.
    struct Case {
        const char* name;
        int maxUserCount;
        std::function<void()> open;
        QString title;
        std::vector<QString> actions;
        int iconSize;
    };
    // The user count changes the icon size too: 16 pixels at 2 users and 18 at 3, for the tap
    // menus as well as for the long-tap and more-status ones.
    const std::vector<Case> cases {
        { "tap on a coworker",
          2,
          [&] { tile->_showAvatarActionsShortTap(record->userCollection[1]); },
          "Ann",
          { "Notify me when coworker is online", "Cancel" },
          16 },
        { "tap on a coworker watched in another team",
          3,
          [&] { tile->_showAvatarActionsShortTap(record->userCollection[2]); },
          "Bob",
          { "Cancel notify", "Cancel" },
          18 },
        { "long tap on a coworker",
          3,
          [&] { tile->_showAvatarActionsLongTap(record->userCollection[1]); },
          "Ann",
          { "Delete", "Delete and BLOCK FOREVER", "Cancel" },
          18 },
        { "more status",
          2,
          [&] { tile->_showMoreStatus(); },
          "",
          { "I am sick", "I am on vacation", "I am busy", "Cancel" },
          16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TeamDataCore::instance().maxUserCount = c.maxUserCount;
        // Answering with Cancel changes nothing, so Bob's watch from the set-up is still there for
        // the steps after the loop.
        answerNext(QStringLiteral("cancelAction"));
        c.open();
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->kind, "menu");
        EXPECT_EQ(seen->text, c.title);
        EXPECT_EQ(seen->actions, c.actions);
        EXPECT_EQ(seen->iconSize, c.iconSize);
    }

    // "Cancel notify" where Bob was not watched leaves the watch of the other team.
    answerNext(QStringLiteral("cancelNotifyAction"));
    tile->_showAvatarActionsShortTap(record->userCollection[2]);
    EXPECT_TRUE(Notify::instance().isNotify(record->userCollection[2]));

    // Watching Ann, then cancelling it.
    answerNext(QStringLiteral("notifyMeAction"));
    tile->_showAvatarActionsShortTap(record->userCollection[1]);
    EXPECT_TRUE(Notify::instance().isNotify(record->userCollection[1]));
    answerNext(QStringLiteral("cancelNotifyAction"));
    tile->_showAvatarActionsShortTap(record->userCollection[1]);
    // Here the watch was set from this same row, so cancelling it in the row removes it, unlike
    // Bob's above.
    EXPECT_FALSE(Notify::instance().isNotify(record->userCollection[1]));
}

TEST_F(TeamAvatarWidgetTest, DeleteRemovesTheMemberAtOnceAndTellsTheServer)
{
    SettingsApp::setIsAdministratorMode(true);
    auto record = makeTeam({ coworker(QStringLiteral("Ann")), coworker(QStringLiteral("Bob")) });
    auto tile = makeTile(record);
    // Copies, not references: both users leave the collection during the test, while their hashes
    // are still needed for the expected request paths.
    const User ann = record->userCollection[1];
    const User bob = record->userCollection[2];

    answerNext(QStringLiteral("deleteAction"));
    emit tile->findChild<AvatarWidget*>(QStringLiteral("avatar_1"))->longPressed();
    // Checked without waiting: the member leaves the local collection at once and does not depend
    // on the server's answer.
    ASSERT_EQ(record->userCollection.size(), 2);
    EXPECT_EQ(record->userCollection[1].hash, bob.hash);
    // The avatar widgets may disappear a little later, in the event loop, so this check waits. Two
    // remain: the user and Bob.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile->findChildren<AvatarWidget*>().size() == 2; }, 1000));

    answerNext(QStringLiteral("deleteBlockAction"));
    // Uses the copy of Bob, whose index moved from 2 to 1 when Ann was removed. Blocking takes him
    // off the row just as deleting does.
    tile->_showAvatarActionsLongTap(bob);
    EXPECT_EQ(record->userCollection.size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 5000));
    // The two requests may arrive in either order, so they are compared as a multiset, which would
    // still show the same path sent twice.
    std::multiset<std::string> paths;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "DELETE");
        paths.insert(request.path);
    }
    // Both actions use DELETE on the member's path and differ in the ending: a plain removal ends
    // in "/", a removal with a block in "/block".
    const std::string prefix = "/api/team/" + record->team.teamHash.toStdString() + "/user/";
    EXPECT_EQ(paths,
              (std::multiset<std::string> { prefix + ann.hash.toStdString() + "/",
                                            prefix + bob.hash.toStdString() + "/block" }));
}

// The special statuses and what they do to the timer.
TEST_F(TeamAvatarWidgetTest, CustomStatus)
{
    // `logged` lists the entries added to the time log, in order; `sent` lists the codes posted to
    // the server. They differ because the special status itself is posted but not logged.
    struct Case {
        const char* name;
        WorkTimer::State from;
        benchly::StatusCode code;
        WorkTimer::State to;
        std::vector<int> logged;
        std::vector<int> sent;
    };
    using S = WorkTimer::State;
    using Code = benchly::StatusCode;
    // Busy starts a clock that stands still: from Reset it logs 1 and posts 1 and 11. Vacation and
    // sick end running work, so 2 and 3 are logged and posted before 30 or 31 joins them. A paused
    // clock stays paused on vacation, with 30 as the single post.
    const std::vector<Case> cases {
        { "busy while reset", S::Reset, Code::Busy, S::Running, { 1 }, { 1, 11 } },
        { "busy while paused", S::Paused, Code::Busy, S::Running, { 1 }, { 1, 11 } },
        { "busy while running", S::Running, Code::Busy, S::Running, {}, { 11 } },
        { "vacation while running", S::Running, Code::Vacation, S::Reset, { 2, 3 }, { 2, 3, 30 } },
        { "vacation while paused", S::Paused, Code::Vacation, S::Paused, {}, { 30 } },
        { "sick while reset", S::Reset, Code::Sick, S::Reset, {}, { 31 } },
        { "sick while running", S::Running, Code::Sick, S::Reset, { 2, 3 }, { 2, 3, 31 } },
    };
    // The server keeps the posts of all cases, so this counts those already accounted for. The
    // first case ends with 2. The second logs two entries to reach Paused, which brings the count
    // to 4, and its own two posts bring it to 6.
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = makeTeam();
        auto tile = makeTile(record);
        // A new team starts in Reset. One click makes it run and a second one pauses it, so the
        // Paused cases pass through both conditions.
        if (c.from != S::Reset)
            timers->_clickTimer(record->team.teamHash);
        if (c.from == S::Paused)
            timers->_clickTimer(record->team.teamHash);
        const std::size_t before = logged(record->team).size();
        // Includes the posts of the clicks above before the status is set. Otherwise they would be
        // taken for posts of the status under test.
        sent = sentStatuses(sent + before).size();

        tile->_customStatus(c.code);

        EXPECT_EQ(tile->timer()->state(), c.to);
        const std::vector<int> log = logged(record->team);
        // Compares just the entries added since `before`, leaving out those from bringing the
        // clock into its starting state.
        EXPECT_EQ(std::vector<int>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()), c.logged);
        EXPECT_EQ(record->userCollection.first().status, c.code);
        // The status is kept in two places, the row's record and the shared team collection, and
        // both must agree.
        EXPECT_EQ(TeamDataCore::instance().teams->value(record->team.teamHash)->myStatus, c.code);
        std::vector<int> codes = sentStatuses(sent + c.sent.size());
        // Posts may arrive out of order, so the codes are compared without regard to order; the
        // log comparison above covers the order.
        std::multiset<int> got(codes.begin() + static_cast<std::ptrdiff_t>(sent), codes.end());
        EXPECT_EQ(got, std::multiset<int>(c.sent.begin(), c.sent.end()));
        sent += c.sent.size();
    }
}

// The "I am busy" entry of the more-status menu, driven by its button.
TEST_F(TeamAvatarWidgetTest, MoreStatusButtonOpensTheMenu)
{
    auto record = makeTeam();
    auto tile = makeTile(record);
    answerNext(QStringLiteral("busyAction"));
    QTest::mouseClick(tile->findChild<QToolButton*>(QStringLiteral("moreStatusButton")), Qt::LeftButton);
    EXPECT_EQ(record->userCollection.first().status, benchly::StatusCode::Busy);
    EXPECT_EQ(tile->timer()->state(), WorkTimer::State::Running);
}

// The icon is set when the row is built and afterwards follows the connection flag by polling:
// changing the flag alone is not enough, tick() has to run before the icon is checked.
TEST_F(TeamAvatarWidgetTest, ConnectionIconFollowsTheCollectionAtTheNextTick)
{
    auto tile = makeTile(makeTeam());
    auto* icon = tile->findChild<QLabel*>(QStringLiteral("connectionIcon"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->toolTip(), "Status connection to server");
    EXPECT_EQ(icon->text(), QString(QChar(0xE157)));
    EXPECT_EQ(icon->palette().color(QPalette::WindowText), QColor(0x4C, 0xAF, 0x50));

    TeamDataCore::instance().isConnected = false;
    tile->tick();
    EXPECT_EQ(icon->text(), QString(QChar(0xE16F)));
    EXPECT_EQ(icon->palette().color(QPalette::WindowText), QColor(0xF4, 0x43, 0x36));
    TeamDataCore::instance().isConnected = true;
    tile->tick();
    EXPECT_EQ(icon->text(), QString(QChar(0xE157)));
}

// Layout of the row and the header's plain text.
TEST_F(TeamAvatarWidgetTest, Layout)
{
    auto record
        = makeTeam({ coworker(QStringLiteral("Ann")) }, QString::fromLatin1(myHash), QStringLiteral("<b>Crew</b>"));
    auto tile = makeTile(record);
    auto* name = tile->findChild<QLabel*>(QStringLiteral("teamNameLabel"));
    EXPECT_EQ(name->text(), "<b>Crew</b>");
    // Markup in a team's name must appear as typed. With rich text the label would render it in
    // bold instead of showing the tags.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->height(), 14);
    QPushButton* button = tile->findChild<QPushButton*>(QStringLiteral("timerButton"));
    // Mapped into the row's coordinates: the button sits at the left edge, directly below the name
    // label, which is 14 pixels high.
    EXPECT_EQ(QRect(button->mapTo(tile.get(), QPoint(0, 0)), button->size()), QRect(0, 14, 60, 30));
    EXPECT_EQ(tile->findChild<QWidget*>(QStringLiteral("teamRowControls"))->width(), 16);
    EXPECT_EQ(tile->height(), 14 + 50 + 2);

    // A new name reaches the header through a fresh record.
    auto renamed = std::make_shared<TeamComplex>(*record);
    renamed->team.name = QStringLiteral("Renamed");
    // The `name` pointer taken earlier is read again afterwards, so setRecord has to update the
    // existing label and not replace it.
    tile->setRecord(renamed);
    EXPECT_EQ(name->text(), "Renamed");
}

// A row longer than the window: an ordinary (vertical) mouse wheel over the members scrolls the
// row sideways, and the cut edges fade where more members lie beyond them.
TEST_F(TeamAvatarWidgetTest, AVerticalWheelScrollsALongRowToItsEnd)
{
    std::vector<User> coworkers;
    // 29 coworkers and the user make 30 avatars, with indexes 0 to 29; the checks below use the
    // first and the last.
    for (int i = 1; i < 30; ++i)
        coworkers.push_back(coworker(QStringLiteral("C%1").arg(i), 1));
    // The widest board, on the window's black background.
    QWidget board;
    QPalette black = board.palette();
    black.setColor(QPalette::Window, Qt::black);
    board.setPalette(black);
    board.setAutoFillBackground(true);
    const auto record = makeTeam(coworkers);
    show({ record });
    // The board is the parent and deletes the row when it goes out of scope, so no smart pointer
    // holds it.
    auto* tile = new TeamAvatarWidget(record, *timers, &board);
    board.resize(700 + 86, tile->sizeHint().height());
    tile->resize(board.size());
    board.show();
    auto* strip = tile->findChild<QScrollArea*>(QStringLiteral("avatarScroll"));
    ASSERT_TRUE(strip);
    QWidget* viewport = strip->viewport();
    // True when the whole avatar lies inside the viewport. One cut by the edge counts as not
    // visible, which is why the scrolling below goes on until the last avatar is shown in full.
    const auto visible = [&](int index) {
        auto* avatar = tile->findChild<AvatarWidget*>(QStringLiteral("avatar_%1").arg(index));
        return avatar && viewport->rect().contains(QRect(avatar->mapTo(viewport, QPoint(0, 0)), avatar->size()));
    };
    const auto fadeShown = [&](const char* name) {
        auto* fade = tile->findChild<QWidget*>(name);
        return fade && fade->isVisible();
    };
    ASSERT_TRUE(visible(0));
    ASSERT_FALSE(visible(29));
    EXPECT_FALSE(fadeShown("avatarFadeLeft"));
    EXPECT_TRUE(fadeShown("avatarFadeRight")) << "more members lie beyond the right edge";
    // The cut avatar fades into the board's background at the edge.
    const QImage shot = board.grab().toImage();
    // The last pixel column of the viewport at half its height, in the board's coordinates, since
    // the picture is taken of the board.
    const QPoint edge = viewport->mapTo(&board, QPoint(viewport->width() - 1, viewport->height() / 2));
    // Allows up to 8 in each colour channel, because the fade need not reach pure black at the
    // edge.
    const auto nearBlack = [](QColor c) { return std::max({ c.red(), c.green(), c.blue() }) <= 8; };
    EXPECT_TRUE(nearBlack(shot.pixelColor(edge))) << shot.pixelColor(edge).name().toStdString();
    // Two pixels beyond the fade's width the avatar must keep its own colour. This rules out a
    // strip that is simply black everywhere.
    EXPECT_FALSE(nearBlack(shot.pixelColor(edge - QPoint(AvatarScrollArea::fadeWidth + 2, 0))));

    // One notch of a mouse wheel at a time over whichever avatar is under the pointer, as the
    // window system delivers it.
    const auto wheel = [&](int angle) {
        const QPoint at(viewport->width() / 2, viewport->height() / 2);
        // Looked up again for each notch, because the row moves under the pointer. In a gap
        // between avatars the viewport itself gets the event.
        QWidget* under = viewport->childAt(at);
        QWidget* target = under ? under : viewport;
        const QPointF local = target->mapFrom(viewport, QPointF(at));
        // The turn is purely vertical: the horizontal angle is 0 and no pixel distance is given.
        // An angle of 120 is one notch of an ordinary wheel.
        QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // An event built in code does not count as coming from the window system, so the flag is
        // set by hand. Going through notify() then lets an avatar that ignores the wheel pass it
        // on to its parents.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(target, &event);
    };
    int notches = 0;
    // The limit of 60 notches ends the loop when the wheel does not move the row, so the test
    // fails instead of hanging.
    while (!visible(29) && notches < 60) {
        wheel(-120); // towards the user: the row moves on to the right
        ++notches;
    }
    EXPECT_TRUE(visible(29)) << "after " << notches << " notches";
    EXPECT_GT(notches, 1);
    EXPECT_TRUE(fadeShown("avatarFadeLeft")) << "members lie beyond the left edge now";
    EXPECT_FALSE(fadeShown("avatarFadeRight")) << "the row's end is shown";

    // As many notches back must reach the start again, where the two fades swap their roles.
    for (int i = 0; i < notches; ++i)
        wheel(120);
    EXPECT_TRUE(visible(0));
    EXPECT_FALSE(fadeShown("avatarFadeLeft"));
    EXPECT_TRUE(fadeShown("avatarFadeRight"));
}

// A short row neither scrolls nor fades.
TEST_F(TeamAvatarWidgetTest, AShortRowHasNoFade)
{
    auto tile = makeTile(makeTeam({ coworker(QStringLiteral("Ann")), coworker(QStringLiteral("Bob")) }));
    // The fade widget exists even in a short row. Checking that first makes the next line mean
    // "hidden" and not "missing".
    ASSERT_TRUE(tile->findChild<QWidget*>(QStringLiteral("avatarFadeLeft")));
    EXPECT_FALSE(tile->findChild<QWidget*>(QStringLiteral("avatarFadeLeft"))->isVisible());
    EXPECT_FALSE(tile->findChild<QWidget*>(QStringLiteral("avatarFadeRight"))->isVisible());
}

// A tick with a running clock repaints the button and nothing else of the row: whatever gets
// a paint event paints only inside the button's rectangle (its rounded corners let the row
// show through, so the row may paint there too).
TEST_F(TeamAvatarWidgetTest, ASecondRepaintsOnlyTheButton)
{
    auto record = makeTeam({ coworker(QStringLiteral("Ann")), coworker(QStringLiteral("Bob")) });
    // The entry has to be written before makeTile, which restores the clock from it. Starting by a
    // click would post a status, and its answer could change the connection icon during the
    // measurement.
    log(record->team, 1, "2026-12-15 08:50"); // running, restored without a status post
    auto tile = makeTile(record);
    ASSERT_EQ(tile->timer()->state(), WorkTimer::State::Running);
    // Lets the paints of the first show and tick finish before the filters are installed, so that
    // they are not counted.
    tile->tick();
    QTest::qWait(100);

    // Event filter that collects what is painted, in the row's coordinates, with the names of the
    // widgets for the failure message. It returns false, so the widgets still receive their events
    // and paint as usual.
    struct Counter : QObject {
        QWidget* row = nullptr;
        QRegion painted;
        QStringList widgets;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                auto* widget = static_cast<QWidget*>(watched);
                const QRegion region = static_cast<QPaintEvent*>(event)->region();
                // A paint region is relative to its widget. For the button at (0, 14), a region of
                // (0, 0, 60, 30) becomes (0, 14, 60, 30) in the row.
                painted += region.translated(widget->mapTo(row, QPoint(0, 0)));
                widgets << widget->objectName();
            }
            return false;
        }
    } counter;
    counter.row = tile.get();
    for (QWidget* widget : tile->findChildren<QWidget*>())
        widget->installEventFilter(&counter);
    // findChildren returns the descendants without the row itself, so the row needs its own
    // filter.
    tile->installEventFilter(&counter);
    QPushButton* button = tile->findChild<QPushButton*>(QStringLiteral("timerButton"));
    const QRect buttonRect(button->mapTo(tile.get(), QPoint(0, 0)), button->size());

    // Status posts of earlier tests that end only now may flip the connection flag; the icon
    // then repaints rightly, so its rectangle is allowed only when the flag changed.
    auto* icon = tile->findChild<QWidget*>(QStringLiteral("connectionIcon"));
    const QRect iconRect(icon->mapTo(tile.get(), QPoint(0, 0)), icon->size());
    // `connectedBefore` must be read before the tick under test. The subtraction leaves what was
    // painted outside the allowed area, and it has to be empty.
    const auto expectOnlyInside = [&](const QRect& allowed, bool connectedBefore) {
        QRegion allowedRegion(allowed);
        if (TeamDataCore::instance().isConnected != connectedBefore)
            allowedRegion += iconRect;
        EXPECT_TRUE((counter.painted - allowedRegion).isEmpty())
            << "painted " << counter.widgets.join(QLatin1Char(' ')).toStdString();
    };

    bool connected = TeamDataCore::instance().isConnected;
    clock->advanceMs(1000);
    tile->tick();
    QTest::qWait(100);
    // Without this the test would also pass if the tick repainted nothing at all.
    EXPECT_TRUE(counter.widgets.contains(QStringLiteral("timerButton")));
    expectOnlyInside(buttonRect, connected);

    // A tick where nothing changed paints nothing.
    counter.painted = QRegion();
    // Region and names are both emptied, so the second tick is judged alone. The clock is not
    // advanced before it, so the button's text stays the same.
    counter.widgets.clear();
    connected = TeamDataCore::instance().isConnected;
    tile->tick();
    QTest::qWait(100);
    // An empty rectangle allows no painting at all, apart from the icon when the connection flag
    // has changed.
    expectOnlyInside(QRect(), connected);
}

// Pictures for the eye: BENCHLY_SCREENSHOT_DIR=... keeps PNGs of the row running, paused and
// reset, and of a menu.
TEST_F(TeamAvatarWidgetTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("BENCHLY_SCREENSHOT_DIR");
    // Reports the test as skipped rather than passed in ordinary runs, which write no files.
    if (dir.isEmpty())
        GTEST_SKIP() << "BENCHLY_SCREENSHOT_DIR is not set";
    QDir().mkpath(dir);
    auto record = makeTeam({ coworker(QStringLiteral("Ann"), 1), coworker(QStringLiteral("Bob"), 2),
                             coworker(QStringLiteral("Carla"), 31) });
    QWidget board;
    board.setPalette(qApp->palette());
    board.setAutoFillBackground(true);
    show({ record });
    auto* tile = new TeamAvatarWidget(record, *timers, &board);
    board.resize(260, tile->sizeHint().height());
    tile->resize(board.size());
    board.show();
    // The tick brings the clock's new time into the row, and the short wait lets the repaint
    // happen before the picture is taken.
    const auto save = [&](const char* name) {
        tile->tick();
        QTest::qWait(20);
        EXPECT_TRUE(board.grab().save(dir + QStringLiteral("/") + QLatin1String(name)));
    };
    save("tile-reset.png");
    timers->_clickTimer(record->team.teamHash);
    // 25 minutes and 7 seconds of work, so the button shows 25:07. It keeps that text in the
    // paused picture, where the pause clock stands at 04:12.
    clock->advanceMs(25 * 60'000 + 7000);
    save("tile-running.png");
    timers->_clickTimer(record->team.teamHash);
    clock->advanceMs(4 * 60'000 + 12'000);
    save("tile-paused.png");

    // Does not use answerNext, because the popup has to be sized, shown and painted before it is
    // grabbed. No button is clicked, so the menu ends without a choice.
    PopupDialog::setNextAnswer([&](PopupDialog& popup) {
        popup.adjustSize();
        popup.show();
        QTest::qWait(20);
        EXPECT_TRUE(popup.grab().save(dir + QStringLiteral("/menu-coworker.png")));
    });
    tile->_showAvatarActionsShortTap(record->userCollection[1]);
    PopupDialog::setNextAnswer([&](PopupDialog& popup) {
        popup.adjustSize();
        popup.show();
        QTest::qWait(20);
        EXPECT_TRUE(popup.grab().save(dir + QStringLiteral("/menu-more-status.png")));
    });
    tile->_showMoreStatus();
}
