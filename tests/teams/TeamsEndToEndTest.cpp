// Two boards, each with its own settings folder, against one server: a team created on the
// first is joined from the second with the copied hash, and both see both members.
#include "TeamsFixture.h"

#include "core/async/BlockingWait.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/desktop/Clipboard.h"
#include "gui/screens/SettingTeamPage.h"

#include <QAction>
#include <QPushButton>

class TeamsEndToEndTest : public TeamsFixture {
protected:
    // Makes the board of `settingsFile` the running one, as a start of that board would.
    static void runBoard(const QString& settingsFile)
    {
        ASSERT_TRUE(SettingsApp::initAt(settingsFile));
        TeamDataCore::resetInstance();
    }

    // Member names of the team after the board's next refresh, own entry first.
    static QStringList membersAfterRefresh(const QString& teamHash)
    {
        blockingWait(TeamDataCore::instance().sync(true));
        QStringList names;
        if (const auto record = TeamDataCore::instance().teams->value(teamHash)) {
            for (const User& user : record->userCollection)
                names << user.name;
        }
        return names;
    }

    void pressAndFill(SettingTeamPage* teamPage, const QString& button, const QString& field, const QString& text)
    {
        find<QPushButton>(teamPage, button)->click();
        QWidget* page = navigator->topPage();
        ASSERT_NE(page, teamPage);
        type(find<QLineEdit>(page, field), text);
        find<QPushButton>(page, QStringLiteral("actionButton"))->click();
        ASSERT_TRUE(waitFor([&] { return navigator->topPage() == teamPage; }));
    }
};

TEST_F(TeamsEndToEndTest, TeamCreatedOnOneBoardIsJoinedFromAnother)
{
    const QString boardA = settings->filePath();
    SettingTeamPage* pageA = openTeamPage();
    pressAndFill(pageA, QStringLiteral("createTeam"), QStringLiteral("teamName"), QStringLiteral("Pair"));
    ASSERT_EQ(TeamDataCore::instance().teams->size(), 1u);
    const QString teamHash = TeamDataCore::instance().teams->begin()->first;
    // The tab redraws its lists once the create page has handed back its result.
    ASSERT_TRUE(waitFor([&] { return pageA->findChild<QWidget*>(QStringLiteral("teamRow_") + teamHash) != nullptr; }));
    auto* row = find<QWidget>(pageA, QStringLiteral("teamRow_") + teamHash);
    find<QAction>(row, QStringLiteral("copyTeamHash"))->trigger();
    snapshot(QStringLiteral("team-page-owner"));
    navigator->resetTo(QStringLiteral("/"));

    // The second board: its own settings folder and its own user.
    TempSettings second;
    runBoard(second.filePath());
    const QString bea = newUser(QStringLiteral("Bea"));
    ASSERT_NE(bea, me);
    SettingTeamPage* pageB = openTeamPage();
    pressAndFill(pageB, QStringLiteral("joinTeam"), QStringLiteral("teamHash"), Clipboard::text());
    EXPECT_TRUE(waitFor([&] { return pageB->findChild<QWidget*>(QStringLiteral("teamRow_") + teamHash) != nullptr; }));
    snapshot(QStringLiteral("team-page-member"));
    EXPECT_EQ(membersAfterRefresh(teamHash), (QStringList { QStringLiteral("Bea"), QStringLiteral("Me") }));
    navigator->resetTo(QStringLiteral("/"));

    runBoard(boardA);
    EXPECT_EQ(SettingsApp::getMyHashId(), me);
    EXPECT_EQ(membersAfterRefresh(teamHash), (QStringList { QStringLiteral("Me"), QStringLiteral("Bea") }));
}
