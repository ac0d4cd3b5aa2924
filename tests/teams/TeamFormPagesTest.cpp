// The create and join pages against the real server.
#include "TeamsFixture.h"

#include "core/Api/Api.h"
#include "core/async/BlockingWait.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/screens/CreateTeamPage.h"
#include "gui/screens/JoinTeamPage.h"
#include "gui/widgets/BusyButton.h"
#include "gui/widgets/ErrorLineWidget.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Both pages give their fields and main button the same object names, so one set of lookups serves
// either page. The tests depend on click() only starting a request: its answer arrives once
// waitFor() or qWait() turns the event loop, so lines directly after a click see the page still
// busy.
class TeamFormPagesTest : public TeamsFixture {
protected:
    QLineEdit* nameField(QWidget* page) { return find<QLineEdit>(page, QStringLiteral("teamName")); }
    QLineEdit* hashField(QWidget* page) { return find<QLineEdit>(page, QStringLiteral("teamHash")); }
    BusyButton* action(QWidget* page) { return find<BusyButton>(page, QStringLiteral("actionButton")); }

    // A team of another user, on the server, that this user may join.
    Team othersTeam(const QString& name)
    {
        // newUser() switches the current identity to the new user, so the team is created in that
        // user's name. The identity must go back to `me` afterwards, or the join tests would run
        // as the owner. The team isn't added to TeamDataCore, so the local list stays empty.
        newUser(QStringLiteral("Owner"));
        Team asked;
        asked.name = name;
        const Team made = blockingWait(Api::createTeam(asked));
        EXPECT_TRUE(SettingsApp::setMyHashId(me));
        return made;
    }

    // deleteLater() normally takes effect when control returns to the event loop. Sending just the
    // DeferredDelete events destroys closed pages at once, without otherwise turning the loop, so
    // a pending request isn't given time to finish first.
    static void dropClosedPages() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(TeamFormPagesTest, CreatePageCreatesTheTeamAndCloses)
{
    auto* page = qobject_cast<CreateTeamPage*>(openRoute(QStringLiteral("/addTeam")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(find<QWidget>(page, QStringLiteral("titleText"))->property("text").toString(),
              QStringLiteral("Add Team"));
    EXPECT_EQ(page->focusProxy(), nameField(page));
    EXPECT_FALSE(hashField(page)->isEnabled());
    EXPECT_EQ(hashField(page)->placeholderText(), QStringLiteral("xxxxxxx-xxxxxx-xxxxxxx-xxxxxxx"));
    EXPECT_EQ(find<QLineEdit>(page, QStringLiteral("server"))->text(), QStringLiteral("Default server"));
    EXPECT_FALSE(action(page)->isEnabled());
    EXPECT_EQ(action(page)->text(), QStringLiteral("Create"));

    type(nameField(page), QStringLiteral("N"));
    EXPECT_TRUE(action(page)->isEnabled());
    // Clearing goes through a key press as well, so the button has to follow the field both ways
    // and not just switch on once.
    type(nameField(page), QString());
    EXPECT_FALSE(action(page)->isEnabled());
    type(nameField(page), QStringLiteral("Night shift"));

    QPointer<QWidget> guard(page);
    action(page)->click();
    // While the request runs: fields and button disabled, spinner shown.
    EXPECT_TRUE(page->isBusy);
    EXPECT_FALSE(nameField(page)->isEnabled());
    EXPECT_FALSE(action(page)->isEnabled());
    EXPECT_TRUE(action(page)->isBusy());
    // Passing false skips the settling wait, which would turn the event loop and could let the
    // request end before the picture is taken.
    snapshot(QStringLiteral("create-page-busy"), false);

    // Depth 1 is the base page alone, so this waits for the page to close itself. The team must be
    // recorded by then, as the next lines read it without further waiting.
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
    ASSERT_EQ(TeamDataCore::instance().teams->size(), 1u);
    const Team made = TeamDataCore::instance().teams->begin()->second->team;
    EXPECT_EQ(made.name, QStringLiteral("Night shift"));
    // Same shape as the placeholder above: groups of 7, 6, 7 and 7 characters plus three dashes
    // make 30.
    EXPECT_EQ(made.teamHash.size(), 30);
    EXPECT_TRUE(made.isCurrentUserOwner());
    // The team has to be in the settings too, not just in the list held in memory.
    EXPECT_TRUE(SettingsApp::getTeamCollection().contains(made.teamHash));
}

TEST_F(TeamFormPagesTest, JoinPageRulesAndTheServersAnswers)
{
    const Team theirs = othersTeam(QStringLiteral("Server name"));
    auto* page = qobject_cast<JoinTeamPage*>(openRoute(QStringLiteral("/joinTeam")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->focusProxy(), hashField(page));
    EXPECT_EQ(action(page)->text(), QStringLiteral("Join"));

    // A name alone does not enable "Join"; a hash alone does.
    type(nameField(page), QStringLiteral("Local name"));
    EXPECT_FALSE(action(page)->isEnabled());
    type(nameField(page), QString());
    // Also 30 characters long, like a real hash, so its length gives no ground to refuse it and
    // the answer has to come from the server.
    const QString unknown = QStringLiteral("no-such-team-0123456789abcdefg");
    type(hashField(page), unknown);
    EXPECT_TRUE(action(page)->isEnabled());

    action(page)->click();
    // Works only if click() sets isBusy before returning; otherwise the condition would hold at
    // once and the error line would be read too early.
    ASSERT_TRUE(waitFor([&] { return !page->isBusy; }));
    EXPECT_EQ(find<ErrorLineWidget>(page, QStringLiteral("errorLine"))->shownText(),
              QStringLiteral("Error: Not found team with hash: ") + unknown);
    // After a refusal the page keeps the typed hash, unlocks its controls and stays on top, so the
    // user can correct the entry and press the button again.
    EXPECT_EQ(hashField(page)->text(), unknown);
    snapshot(QStringLiteral("join-page-error"));
    EXPECT_TRUE(action(page)->isEnabled());
    EXPECT_TRUE(hashField(page)->isEnabled());
    EXPECT_EQ(navigator->topPage(), page);
    EXPECT_TRUE(TeamDataCore::instance().teams->isEmpty());

    // Retry with the right hash and a typed name: the typed name is kept on this device.
    type(hashField(page), theirs.teamHash);
    type(nameField(page), QStringLiteral("Local name"));
    action(page)->click();
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
    EXPECT_EQ(TeamDataCore::instance().teams->value(theirs.teamHash)->team.name, QStringLiteral("Local name"));
    EXPECT_FALSE(TeamDataCore::instance().teams->value(theirs.teamHash)->team.isCurrentUserOwner());
}

TEST_F(TeamFormPagesTest, JoinWithoutNameKeepsTheServersName)
{
    const Team theirs = othersTeam(QStringLiteral("Server name"));
    auto* page = openRoute(QStringLiteral("/joinTeam"));
    type(hashField(page), theirs.teamHash);
    action(page)->click();
    ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
    // The name field was left empty, so the name given by the owner is used.
    EXPECT_EQ(TeamDataCore::instance().teams->value(theirs.teamHash)->team.name, QStringLiteral("Server name"));
}

TEST_F(TeamFormPagesTest, CancelClosesWithoutRequest)
{
    auto* page = openRoute(QStringLiteral("/addTeam"));
    type(nameField(page), QStringLiteral("Never"));
    find<QPushButton>(page, QStringLiteral("cancelButton"))->click();
    // Checked without waiting: cancel has to close the page within the click itself.
    EXPECT_EQ(navigator->depth(), 1);
    // Gives a request sent by mistake time to end and show up in the list. The server is then
    // asked as well, since an empty local list alone wouldn't rule one out.
    QTest::qWait(200);
    EXPECT_TRUE(TeamDataCore::instance().teams->isEmpty());
    EXPECT_TRUE(blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2())).empty());
}

TEST_F(TeamFormPagesTest, RequestsEndingAfterThePageClosedStillRecordTheTeam)
{
    const Team theirs = othersTeam(QStringLiteral("Theirs"));
    struct Case {
        // An empty typedHash marks the create case, where the hash field is disabled and must be
        // left alone.
        QString route;
        QString typedHash;
    };
    for (const Case& c :
         { Case { QStringLiteral("/addTeam"), QString() }, Case { QStringLiteral("/joinTeam"), theirs.teamHash } }) {
        QPointer<QWidget> page = openRoute(c.route);
        type(nameField(page), QStringLiteral("Late"));
        if (!c.typedHash.isEmpty())
            type(hashField(page), c.typedHash);
        // The list carries over between rounds: the create case goes from 0 to 1 team, the join
        // case from 1 to 2.
        const std::size_t before = TeamDataCore::instance().teams->size();
        action(page)->click();
        // Follows the first click with no turn of the event loop between them, so the page closes
        // while its request is still under way.
        find<QPushButton>(page, QStringLiteral("cancelButton"))->click();
        dropClosedPages();
        ASSERT_TRUE(page.isNull()) << c.route.toStdString();
        // Another page is open when the request ends: it must stay open.
        QWidget* other = openRoute(QStringLiteral("/addTeam"));
        ASSERT_TRUE(waitFor([&] { return TeamDataCore::instance().teams->size() == before + 1; }))
            << c.route.toStdString();
        // Leaves time for a late close, which would wrongly take away the page now on top.
        QTest::qWait(50);
        EXPECT_EQ(navigator->topPage(), other);
        EXPECT_EQ(navigator->depth(), 2);
        // Brings the depth back to 1 for the next round.
        find<QPushButton>(other, QStringLiteral("cancelButton"))->click();
        dropClosedPages();
    }
    EXPECT_TRUE(TeamDataCore::instance().teams->contains(theirs.teamHash));
}
