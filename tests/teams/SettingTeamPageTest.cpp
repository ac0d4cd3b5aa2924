// The "Team" tab against the real server: profile, avatar check, lists, rename, delete, limit.
#include "TeamsFixture.h"

#include "core/Api/Api.h"
#include "core/avatar/AvatarAddress.h"
#include "core/avatar/AvatarOrigin.h"
#include "core/async/BlockingWait.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/desktop/Clipboard.h"
#include "gui/screens/SettingTeamPage.h"
#include "gui/widgets/AvatarRowWidget.h"
#include "gui/widgets/ConfirmDialog.h"
#include "gui/widgets/TeamEditRowWidget.h"
#include "gui/widgets/TeamLimitNotice.h"
#include "gui/widgets/TeamListWidget.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QToolButton>

namespace {

using Icon = AvatarRowWidget::InputIcon;

// Reads the names from the rows' teams, not from their edit fields, and keeps the list's order so
// that tests can check the sorting.
QStringList rowNames(TeamListWidget* list)
{
    QStringList names;
    for (TeamEditRowWidget* row : list->rows())
        names << row->team().name;
    return names;
}

// A loopback port on which nothing listens.
int closedPort()
{
    // listen() without a port lets the system pick a free one. The number has to be read before
    // close(), after which serverPort() returns 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Looks the page's controls up by object name at each use, and runs a complete avatar check
// through the button as a user would.
class SettingTeamPageTest : public TeamsFixture {
protected:
    // Reads the icon from the property on the field's action, so tests see what is displayed and
    // not just what the page computes.
    Icon shownIcon(SettingTeamPage* page)
    {
        return static_cast<Icon>(
            find<QAction>(page, QStringLiteral("avatarInputState"))->property("inputIcon").toInt());
    }
    QLineEdit* avatarField(SettingTeamPage* page) { return find<QLineEdit>(page, QStringLiteral("avatarInput")); }
    QPushButton* checkButton(SettingTeamPage* page) { return find<QPushButton>(page, QStringLiteral("checkAvatar")); }
    QPushButton* saveButton(SettingTeamPage* page) { return find<QPushButton>(page, QStringLiteral("saveProfile")); }

    // Presses "Check avatar" and waits until the check has ended.
    void check(SettingTeamPage* page)
    {
        // Clicking a disabled button does nothing, so the wait below would succeed without any
        // check having run. A failed ASSERT here leaves this helper, not the calling test.
        ASSERT_TRUE(checkButton(page)->isEnabled());
        checkButton(page)->click();
        // The flag drops for a found, a missing and a failed picture alike, so the callers check
        // the outcome themselves.
        ASSERT_TRUE(waitFor([page] { return !page->isAvatarChecking; }));
    }
};

// Sets the three inputs of the icon choice directly on the page, which reaches combinations
// without a network request.
TEST_F(SettingTeamPageTest, AvatarEndIconTable)
{
    SettingTeamPage* page = openTeamPage();
    struct Case {
        const char* imageUrl;
        bool inputValid;
        const char* input;
        Icon expected;
    };
    // A set inputValid flag gives Unchecked whatever the picture is. With the flag clear, no
    // picture gives NoAvatar, a picture equal to the input gives Accepted, and a picture that
    // differs from the input gives Unchecked.
    const Case cases[] = {
        { "", false, "", Icon::NoAvatar },
        { "", false, "typed", Icon::NoAvatar },
        { "", true, "ann@example.com", Icon::Unchecked },
        { "https://a/avatar/1", true, "https://a/avatar/1", Icon::Unchecked },
        { "https://a/avatar/1", false, "https://a/avatar/1", Icon::Accepted },
        { "https://a/avatar/1", false, "other", Icon::Unchecked },
    };
    for (const Case& c : cases) {
        page->currentUserToSave.imageUrl = QString::fromLatin1(c.imageUrl);
        page->isAvatarInputValid = c.inputValid;
        page->avatarInput = QString::fromLatin1(c.input);
        // Writing the fields directly does not redraw anything, so refresh() is needed before the
        // displayed icon is read.
        page->refresh();
        EXPECT_EQ(page->_getIconInputAvatarImage(), c.expected) << c.imageUrl << " / " << c.input;
        EXPECT_EQ(shownIcon(page), c.expected);
    }
}

// Follows one successful check from typing through saving: the found address replaces the typed
// e-mail, goes into the settings and then reaches the server.
TEST_F(SettingTeamPageTest, AvatarFoundIsTakenAndSaved)
{
    SettingTeamPage* page = openTeamPage();
    // With no avatar and nothing edited there is neither something to check nor something to save.
    EXPECT_FALSE(checkButton(page)->isEnabled());
    EXPECT_FALSE(saveButton(page)->isEnabled());
    EXPECT_EQ(shownIcon(page), Icon::NoAvatar);

    type(avatarField(page), QString::fromLatin1(knownEmail));
    EXPECT_TRUE(checkButton(page)->isEnabled());
    EXPECT_EQ(shownIcon(page), Icon::Unchecked);
    check(page);

    // The saved value is the picture's full address, not the e-mail that led to it.
    const QString expected = AvatarAddress::base() + AvatarAddress::emailDigest(QString::fromLatin1(knownEmail));
    EXPECT_EQ(page->currentUserToSave.imageUrl, expected);
    EXPECT_EQ(avatarField(page)->text(), expected);
    // The field must take input again after the check.
    EXPECT_FALSE(avatarField(page)->isReadOnly());
    // The field now holds the accepted address, so there is nothing left to check.
    EXPECT_FALSE(checkButton(page)->isEnabled());
    EXPECT_EQ(shownIcon(page), Icon::Accepted);
    EXPECT_TRUE(page->avatarFailure().isEmpty());
    // The e-mail as typed: the lower-cased address has another digest.
    EXPECT_EQ(s_avatarService->lastRequest().path,
              "/avatar/" + AvatarAddress::emailDigest(QString::fromLatin1(knownEmail)).toStdString());

    ASSERT_TRUE(saveButton(page)->isEnabled());
    saveButton(page)->click();
    // The edited profile equals the stored one again, which turns the button off.
    EXPECT_FALSE(saveButton(page)->isEnabled());
    // The settings are expected to change during the click. The server's copy is polled with fresh
    // requests because it may arrive later.
    EXPECT_EQ(SettingsApp::getCurrentUser().imageUrl, expected);
    EXPECT_TRUE(waitFor([&] { return blockingWait(Api::getUserByHash(me)).imageUrl == expected; }));
}

TEST_F(SettingTeamPageTest, AvatarNotFoundLeavesEverything)
{
    SettingTeamPage* page = openTeamPage();
    // Lower-casing changes the digest, and the avatar service knows only the original spelling, so
    // this check finds no picture.
    type(avatarField(page), QString::fromLatin1(knownEmail).toLower());
    check(page);
    EXPECT_TRUE(page->currentUserToSave.imageUrl.isEmpty());
    // The typed text stays in the field, so the user can correct it.
    EXPECT_EQ(avatarField(page)->text(), QString::fromLatin1(knownEmail).toLower());
    EXPECT_FALSE(page->isAvatarInputValid);
    EXPECT_EQ(shownIcon(page), Icon::NoAvatar);
    // A check without a result leaves the profile as it was, so there is nothing to save.
    EXPECT_FALSE(saveButton(page)->isEnabled());
    // "No such picture" is a regular answer and not a failure, so no reason is shown.
    EXPECT_TRUE(page->avatarFailure().isEmpty());

    // An upper-case digest is asked as typed (and is not the known one).
    const QString upper = AvatarAddress::emailDigest(QString::fromLatin1(knownEmail)).toUpper();
    type(avatarField(page), upper);
    check(page);
    EXPECT_EQ(s_avatarService->lastRequest().path, "/avatar/" + upper.toStdString());
    EXPECT_TRUE(page->currentUserToSave.imageUrl.isEmpty());
}

// Separates a request that cannot be made from a picture that does not exist: here the check must
// also end, but with a visible reason.
TEST_F(SettingTeamPageTest, FailedAvatarRequestEndsTheCheckAndSaysWhy)
{
    SettingTeamPage* page = openTeamPage();
    const int servicePort = AvatarOrigin::port();
    // Nothing listens on this port, so the connection is refused. The service's own port is kept
    // for the second half of the test.
    AvatarOrigin::set(QStringLiteral("127.0.0.1"), closedPort());
    type(avatarField(page), QString::fromLatin1(knownEmail));
    check(page);
    // Restored right after the check. This line is reached even if an ASSERT inside check() fails,
    // because that leaves just the helper.
    AvatarOrigin::set(QStringLiteral("127.0.0.1"), servicePort);

    EXPECT_FALSE(page->isAvatarChecking);
    EXPECT_FALSE(page->isAvatarInputValid);
    EXPECT_FALSE(avatarField(page)->isReadOnly());
    EXPECT_TRUE(page->currentUserToSave.imageUrl.isEmpty());
    // Compares the fixed beginning only and leaves the wording of the reason open.
    EXPECT_TRUE(page->avatarFailure().startsWith(QStringLiteral("Avatar check failed: ")))
        << page->avatarFailure().toStdString();
    auto* failure = find<QLabel>(page, QStringLiteral("avatarFailure"));
    // isHidden() tells the label's own state and does not depend on its parents being shown.
    EXPECT_FALSE(failure->isHidden());
    EXPECT_EQ(failure->text(), page->avatarFailure());
    snapshot(QStringLiteral("team-page-avatar-failure"));

    // The field takes input again and the next check runs and clears the reason.
    type(avatarField(page), QString::fromLatin1(knownEmail));
    check(page);
    EXPECT_TRUE(page->avatarFailure().isEmpty());
    EXPECT_TRUE(failure->isHidden());
    // The same input now yields a picture, so the earlier failure left nothing behind that blocks
    // a retry.
    EXPECT_FALSE(page->currentUserToSave.imageUrl.isEmpty());
}

// The save button follows the difference between the edited and the stored profile, so undoing an
// edit turns it off again.
TEST_F(SettingTeamPageTest, SaveFollowsTheProfileEdits)
{
    User stored = SettingsApp::getCurrentUser();
    stored.imageUrl = AvatarAddress::base() + AvatarAddress::emailDigest(QStringLiteral("old@example.com"));
    // Stored before the page opens, so that the page starts with this avatar.
    SettingsApp::setCurrentUser(stored);
    SettingTeamPage* page = openTeamPage();
    auto* name = find<QLineEdit>(page, QStringLiteral("myName"));
    auto* nameState = find<QAction>(page, QStringLiteral("myNameState"));
    EXPECT_EQ(name->text(), QStringLiteral("Me"));
    EXPECT_EQ(avatarField(page)->text(), stored.imageUrl);
    // The stored address counts as accepted without a new check, because the field's text equals
    // the profile's picture.
    EXPECT_EQ(shownIcon(page), Icon::Accepted);
    EXPECT_FALSE(saveButton(page)->isEnabled());

    // An empty name is a change too, shown with the red circle.
    type(name, QString());
    EXPECT_TRUE(saveButton(page)->isEnabled());
    EXPECT_EQ(nameState->text(), QStringLiteral("Name missing"));
    // Typing the stored name back leaves no difference, although the field was edited twice.
    type(name, QStringLiteral("Me"));
    EXPECT_FALSE(saveButton(page)->isEnabled());
    EXPECT_EQ(nameState->text(), QStringLiteral("Name given"));

    // Clearing the field and checking removes the avatar.
    type(avatarField(page), QString());
    // Empty input is checkable, which gives the user a way to remove the picture.
    EXPECT_TRUE(checkButton(page)->isEnabled());
    check(page);
    EXPECT_TRUE(page->currentUserToSave.imageUrl.isEmpty());
    // The name is unchanged at this point; the removed picture alone makes the profile worth
    // saving.
    EXPECT_TRUE(saveButton(page)->isEnabled());

    type(name, QStringLiteral("Renamed"));
    saveButton(page)->click();
    EXPECT_FALSE(saveButton(page)->isEnabled());
    EXPECT_EQ(SettingsApp::getCurrentUser().name, QStringLiteral("Renamed"));
    EXPECT_TRUE(SettingsApp::getCurrentUser().imageUrl.isEmpty());
    // Asks the server again on each try until the new name has arrived.
    EXPECT_TRUE(waitFor([&] { return blockingWait(Api::getUserByHash(me)).name == QStringLiteral("Renamed"); }));

    // An input with no checkable form keeps "Check avatar" disabled.
    type(avatarField(page), QStringLiteral(" ann@example.com"));
    EXPECT_FALSE(checkButton(page)->isEnabled());
}

// Showing the hash id and copying it are separate actions: the clipboard may change through the
// copy action alone.
TEST_F(SettingTeamPageTest, HashIdIsMaskedAndCopiedOnlyOnRequest)
{
    // A known text in the clipboard makes an unwanted copy noticeable.
    Clipboard::setText(QStringLiteral("before"));
    SettingTeamPage* page = openTeamPage();
    auto* hash = find<QLineEdit>(page, QStringLiteral("myHashId"));
    auto* eye = find<QToolButton>(page, QStringLiteral("showHashId"));
    EXPECT_EQ(hash->echoMode(), QLineEdit::Password);
    // displayText() is what the field shows, so in password mode it holds mask characters instead
    // of the id.
    EXPECT_NE(hash->displayText(), me);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Show hash id"));
    EXPECT_EQ(Clipboard::text(), QStringLiteral("before"));

    eye->click();
    EXPECT_EQ(hash->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(hash->displayText(), me);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Hide hash id"));
    // Revealing the id must leave the clipboard alone.
    EXPECT_EQ(Clipboard::text(), QStringLiteral("before"));
    eye->click();
    EXPECT_EQ(hash->echoMode(), QLineEdit::Password);

    find<QAction>(page, QStringLiteral("copyHashId"))->trigger();
    EXPECT_EQ(Clipboard::text(), me);
    EXPECT_EQ(find<QToolButton>(page, QStringLiteral("changeUser"))->toolTip(),
              QStringLiteral("WARNING! Change user!"));
}

// Sorting compares code units, so upper-case letters come before lower-case ones, and an empty
// list shows its label instead of rows.
TEST_F(SettingTeamPageTest, ListsAreSortedByCodeUnitsOrEmpty)
{
    SettingTeamPage* page = openTeamPage();
    auto* created = find<TeamListWidget>(page, QStringLiteral("createdTeams"));
    auto* joined = find<TeamListWidget>(page, QStringLiteral("joinedTeams"));
    EXPECT_FALSE(created->findChild<QLabel*>(QStringLiteral("listEmpty"))->isHidden());
    EXPECT_FALSE(joined->findChild<QLabel*>(QStringLiteral("listEmpty"))->isHidden());

    // Created in an order that differs from the expected one, so the order of insertion cannot
    // pass for sorting.
    createTeamOnServer(QStringLiteral("beta"));
    createTeamOnServer(QStringLiteral("Alpha"));
    createTeamOnServer(QStringLiteral("alpha"));
    page->refresh();
    // "A" is 65, "a" is 97 and "b" is 98, hence Alpha, alpha, beta. A comparison that ignores case
    // would not fix the order of the first two.
    EXPECT_EQ(rowNames(created),
              (QStringList { QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta") }));
    EXPECT_TRUE(created->findChild<QLabel*>(QStringLiteral("listEmpty"))->isHidden());
    // The two lists show their labels independently: teams created by the user leave the joined
    // list empty.
    EXPECT_FALSE(joined->findChild<QLabel*>(QStringLiteral("listEmpty"))->isHidden());

    TeamDataCore::instance().addTeam(
        foreignTeam(QStringLiteral("zeta"), QStringLiteral("joined-zeta-0123456789abcdefghij")));
    TeamDataCore::instance().addTeam(
        foreignTeam(QStringLiteral("Zeta"), QStringLiteral("joined-Zeta-0123456789abcdefghij")));
    page->refresh();
    // "Z" (90) sorts before "z" (122), although the lower-case team was added first.
    EXPECT_EQ(rowNames(joined), (QStringList { QStringLiteral("Zeta"), QStringLiteral("zeta") }));
    EXPECT_TRUE(joined->findChild<QLabel*>(QStringLiteral("listEmpty"))->isHidden());
}

// An edited name offers saving on a team of the user's own and nothing but cancelling on a joined
// one.
TEST_F(SettingTeamPageTest, RenameOwnedTeamsCancelForJoinedOnes)
{
    const Team owned = createTeamOnServer(QStringLiteral("Old name"));
    const Team foreign = foreignTeam(QStringLiteral("Theirs"), QStringLiteral("joined-team-0123456789abcdefghi"));
    TeamDataCore::instance().addTeam(foreign);
    SettingTeamPage* page = openTeamPage();

    // The row's object name contains the team's hash, not its name, so the lookup does not depend
    // on a rename.
    auto* ownedRow = find<TeamEditRowWidget>(page, QStringLiteral("teamRow_") + owned.teamHash);
    auto* ownedName = ownedRow->findChild<QLineEdit*>(QStringLiteral("teamName"));
    auto* save = ownedRow->findChild<QAction*>(QStringLiteral("saveTeamName"));
    EXPECT_FALSE(save->isVisible());
    type(ownedName, QStringLiteral("New name"));
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Click to save change"));
    EXPECT_FALSE(ownedRow->findChild<QAction*>(QStringLiteral("cancelTeamName"))->isVisible());
    // The edit stays with its row when the lists are drawn again.
    page->refresh();
    // Read through the pointer obtained before refresh(), so the row widget itself must have been
    // kept and not rebuilt.
    EXPECT_EQ(ownedName->text(), QStringLiteral("New name"));
    save->trigger();
    EXPECT_FALSE(save->isVisible());
    // The collection and the settings are checked right after the trigger, while the server's copy
    // below is given time to follow.
    EXPECT_EQ(TeamDataCore::instance().teams->value(owned.teamHash)->team.name, QStringLiteral("New name"));
    EXPECT_TRUE(SettingsApp::getTeamCollection().contains(QStringLiteral("New name")));
    EXPECT_TRUE(waitFor([&] {
        // Picks the team out of the synchronised list by its hash. If it is absent the condition
        // is false and the wait goes on.
        for (const auto& element : blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2()))) {
            if (element["team"]["teamHash"] == owned.teamHash.toStdString())
                return element["team"]["name"] == "New name";
        }
        return false;
    }));

    auto* joinedRow = find<TeamEditRowWidget>(page, QStringLiteral("teamRow_") + foreign.teamHash);
    auto* joinedName = joinedRow->findChild<QLineEdit*>(QStringLiteral("teamName"));
    auto* cancel = joinedRow->findChild<QAction*>(QStringLiteral("cancelTeamName"));
    type(joinedName, QStringLiteral("Mine now"));
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->toolTip(), QStringLiteral("It doesn't work for joins teams yet!"));
    EXPECT_FALSE(joinedRow->findChild<QAction*>(QStringLiteral("saveTeamName"))->isVisible());
    // Cancelling puts the team's own name back into the field and hides the action, as there is no
    // edit left.
    cancel->trigger();
    EXPECT_EQ(joinedName->text(), QStringLiteral("Theirs"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(TeamDataCore::instance().teams->value(foreign.teamHash)->team.name, QStringLiteral("Theirs"));

    find<QAction>(joinedRow, QStringLiteral("copyTeamHash"))->trigger();
    EXPECT_EQ(Clipboard::text(), foreign.teamHash);
}

// Deleting removes a team of the user's own for everybody but merely takes the user out of a
// joined one. The server's view is checked as both users.
TEST_F(SettingTeamPageTest, DeleteOwnedAndLeaveJoined)
{
    const Team owned = createTeamOnServer(QStringLiteral("Mine"));
    // Another user's team that this user joined on the server.
    const QString owner = newUser(QStringLiteral("Owner"));
    // This team is created while the client acts as the owner, which makes it somebody else's team
    // for the user under test.
    Team asked;
    asked.name = QStringLiteral("Theirs");
    const Team theirs = blockingWait(Api::createTeam(asked));
    // Back to the user under test before joining, since the server adds whoever the client
    // currently acts as.
    ASSERT_TRUE(SettingsApp::setMyHashId(me));
    const Team joined = blockingWait(Api::joinTeam(theirs));
    // Joining through Api changes the server, so the team is also put into the local collection
    // before the page opens.
    TeamDataCore::instance().addTeam(joined);
    SettingTeamPage* page = openTeamPage();

    // "No" keeps the team.
    ConfirmDialog::setNextAnswer(false);
    find<QToolButton>(find<TeamEditRowWidget>(page, QStringLiteral("teamRow_") + owned.teamHash),
                      QStringLiteral("deleteTeam"))
        ->click();
    // The title is recorded for a refused dialog too, which shows that the question was asked.
    EXPECT_EQ(ConfirmDialog::lastTitle(), QStringLiteral("Delete team Mine?"));
    EXPECT_TRUE(TeamDataCore::instance().teams->contains(owned.teamHash));

    ConfirmDialog::setNextAnswer(true);
    // The row is looked up again for each click. The answer must be set beforehand, because the
    // dialog is answered during the click.
    find<QToolButton>(find<TeamEditRowWidget>(page, QStringLiteral("teamRow_") + owned.teamHash),
                      QStringLiteral("deleteTeam"))
        ->click();
    // Waits for the first removal to finish before the second one starts.
    ASSERT_TRUE(waitFor([&] { return !TeamDataCore::instance().teams->contains(owned.teamHash); }));
    ConfirmDialog::setNextAnswer(true);
    find<QToolButton>(find<TeamEditRowWidget>(page, QStringLiteral("teamRow_") + joined.teamHash),
                      QStringLiteral("deleteTeam"))
        ->click();
    EXPECT_EQ(ConfirmDialog::lastTitle(), QStringLiteral("Delete team Theirs?"));
    ASSERT_TRUE(waitFor([&] { return !TeamDataCore::instance().teams->contains(joined.teamHash); }));
    EXPECT_EQ(page->findChild<TeamEditRowWidget*>(QStringLiteral("teamRow_") + owned.teamHash), nullptr);
    EXPECT_FALSE(SettingsApp::getTeamCollection().contains(owned.teamHash));

    // The server deleted the owned team and let the user leave the other; the owner keeps it.
    EXPECT_TRUE(blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2())).empty());
    // Acts as the owner to see what is left of the other team.
    ASSERT_TRUE(SettingsApp::setMyHashId(owner));
    const auto ownersView = blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2()));
    ASSERT_EQ(ownersView.size(), 1u);
    // One member remains in the list, since the user under test has left.
    EXPECT_EQ(ownersView[0]["list"].size(), 1u);
    ASSERT_TRUE(SettingsApp::setMyHashId(me));
}

// A failed request must not keep the team on the board, so the local removal is expected even when
// the server cannot be reached.
TEST_F(SettingTeamPageTest, DeleteWhenTheServerFailsStillRemovesLocally)
{
    // The empty name makes the dialog fall back to the hash.
    const Team owned = createTeamOnServer(QString());
    SettingTeamPage* page = openTeamPage();
    const QString server = Api::serverHost();
    // Changed after the team exists on the server, so that the delete request is the one that
    // fails.
    Api::setServerHost(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    ConfirmDialog::setNextAnswer(true);
    find<QToolButton>(find<TeamEditRowWidget>(page, QStringLiteral("teamRow_") + owned.teamHash),
                      QStringLiteral("deleteTeam"))
        ->click();
    // A team without a name is named by the start of its hash.
    EXPECT_EQ(ConfirmDialog::lastTitle(),
              QStringLiteral("Delete team ") + owned.teamHash.left(10) + QStringLiteral("...?"));
    EXPECT_TRUE(waitFor([&] { return !TeamDataCore::instance().teams->contains(owned.teamHash); }));
    // Restored once the removal has been seen, and before the synchronisation below, which needs
    // the real server.
    Api::setServerHost(server);
    // The removed team was the only one, so the list shows its empty label again.
    EXPECT_FALSE(find<TeamListWidget>(page, QStringLiteral("createdTeams"))
                     ->findChild<QLabel*>(QStringLiteral("listEmpty"))
                     ->isHidden());

    // The server still has it: the next synchronisation brings it back.
    blockingWait(TeamDataCore::instance().sync(true));
    EXPECT_TRUE(TeamDataCore::instance().teams->contains(owned.teamHash));
}

// The limit counts created and joined teams together: four created teams leave room, and one
// joined team fills it.
TEST_F(SettingTeamPageTest, FiveTeamsDisableCreateAndJoinAndShowTheNotice)
{
    for (int i = 0; i < 4; ++i)
        createTeamOnServer(QStringLiteral("Team %1").arg(i));
    SettingTeamPage* page = openTeamPage();
    auto* create = find<QPushButton>(page, QStringLiteral("createTeam"));
    auto* join = find<QPushButton>(page, QStringLiteral("joinTeam"));
    auto* notice = find<TeamLimitNotice>(page, QStringLiteral("teamLimitNotice"));
    EXPECT_TRUE(create->isEnabled());
    EXPECT_TRUE(join->isEnabled());
    EXPECT_TRUE(notice->isHidden());

    // The fifth may be a joined one.
    TeamDataCore::instance().addTeam(
        foreignTeam(QStringLiteral("Theirs"), QStringLiteral("joined-team-0123456789abcdefghi")));
    // The team was added directly to the collection, so the page is told to redraw.
    page->refresh();
    EXPECT_FALSE(create->isEnabled());
    EXPECT_FALSE(join->isEnabled());
    EXPECT_FALSE(notice->isHidden());
    snapshot(QStringLiteral("team-page-limit"));
    QStringList texts;
    for (QLabel* label : notice->findChildren<QLabel*>())
        texts << label->text();
    // The sentence is split around a button, " You have the " + "maximum" + " teams.", so the
    // labels hold just its two ends.
    EXPECT_EQ(texts, (QStringList { QStringLiteral(" You have the "), QStringLiteral(" teams.") }));
    auto* link = find<QPushButton>(notice, QStringLiteral("maximumLink"));
    EXPECT_EQ(link->text(), QStringLiteral("maximum"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    link->click();
    // The fake opener records the address instead of starting a browser.
    ASSERT_EQ(platform->urlOpener.opened.size(), 1);
    EXPECT_EQ(platform->urlOpener.opened[0],
              QUrl(QStringLiteral("https://") + Api::serverHost() + QStringLiteral("/faq")));

    // Nothing opens the pages while the limit is reached.
    blockingWait(page->_openPageCreateTeam());
    // Calls the page's method directly, past the disabled button, so the method has to respect the
    // limit by itself.
    EXPECT_EQ(navigator->topPage(), page);
}

// The form starts the request and is closed before the answer, so the result has to reach the tab
// without the form.
TEST_F(SettingTeamPageTest, ACreateOrJoinEndingAfterItsPageClosedIsListedAndCounted)
{
    // A team of this user that the server knows and this board does not (made on another board).
    Team asked;
    asked.name = QStringLiteral("Elsewhere");
    // Created through Api alone, so the local collection does not contain it and it does not count
    // towards the limit yet.
    const Team elsewhere = blockingWait(Api::createTeam(asked));
    // Three local teams: the late create makes four and leaves room, the late join makes five and
    // reaches the limit.
    for (int i = 0; i < 3; ++i)
        createTeamOnServer(QStringLiteral("Team %1").arg(i));
    SettingTeamPage* page = openTeamPage();
    auto* created = find<TeamListWidget>(page, QStringLiteral("createdTeams"));
    auto* create = find<QPushButton>(page, QStringLiteral("createTeam"));
    auto* join = find<QPushButton>(page, QStringLiteral("joinTeam"));
    auto* notice = find<TeamLimitNotice>(page, QStringLiteral("teamLimitNotice"));

    struct Case {
        const char* button;
        QString name;
        QString typedHash;
        bool roomLeft; // after this team
    };
    // The order matters, because roomLeft in the second case counts the team added by the first.
    for (const Case& c : { Case { "createTeam", QStringLiteral("Late create"), QString(), true },
                           Case { "joinTeam", QStringLiteral("Late join"), elsewhere.teamHash, false } }) {
        find<QPushButton>(page, QLatin1String(c.button))->click();
        QWidget* form = navigator->topPage();
        // The click must have opened a form on top of the tab; otherwise the lookups below would
        // search the wrong page.
        ASSERT_NE(form, page) << c.button;
        type(find<QLineEdit>(form, QStringLiteral("teamName")), c.name);
        // Only the join form is given a hash, so the create case skips this field.
        if (!c.typedHash.isEmpty())
            type(find<QLineEdit>(form, QStringLiteral("teamHash")), c.typedHash);
        find<QPushButton>(form, QStringLiteral("actionButton"))->click();
        // Closed before the server has answered: the tab is back and shows what it knew.
        find<QPushButton>(form, QStringLiteral("cancelButton"))->click();
        ASSERT_EQ(navigator->topPage(), page);
        // Nothing has waited for the answer yet, so the team must not be listed already.
        EXPECT_FALSE(rowNames(created).contains(c.name)) << c.button;

        // The joined team also appears among the created ones, since this user made it, and under
        // the name typed in the form instead of "Elsewhere".
        EXPECT_TRUE(waitFor([&] { return rowNames(created).contains(c.name); })) << c.button;
        EXPECT_EQ(create->isEnabled(), c.roomLeft) << c.button;
        EXPECT_EQ(join->isEnabled(), c.roomLeft) << c.button;
        EXPECT_EQ(notice->isHidden(), c.roomLeft) << c.button;
    }
    EXPECT_EQ(TeamDataCore::instance().teams->size(), 5u);
    // The row carries the existing team's hash, so the join took that team and did not make a new
    // one.
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("teamRow_") + elsewhere.teamHash), nullptr);
}

TEST_F(SettingTeamPageTest, BackClosesTheSettings)
{
    SettingTeamPage* page = openTeamPage();
    // Two levels: the base page and the settings page on top of it.
    ASSERT_EQ(navigator->depth(), 2);
    find<QPushButton>(page, QStringLiteral("backButton"))->click();
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->topPage()->objectName(), QStringLiteral("basePage"));
}
