// The user change page against the real server.
#include "TeamsFixture.h"

#include "support/TlsTestServer.h"

#include "core/Api/Api.h"
#include "core/async/BlockingWait.h"
#include "core/Helpers/HashHelper.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"
#include "gui/screens/SettingTeamPage.h"
#include "gui/screens/UserChangePage.h"
#include "gui/widgets/BusyButton.h"
#include "gui/widgets/ErrorLineWidget.h"

#include <QAction>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

// Every Qt message of the process while it lives.
class MessageRecorder {
public:
    // Clears the shared list before the handler is installed, so lines kept by an earlier recorder
    // do not count for this one. Two recorders alive at once would share the same list.
    MessageRecorder()
    {
        s_messages.clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and the list
        // and its lock have to be static. Messages are only collected: the previous handler does
        // not receive them while the recorder lives.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            // Qt calls the handler on whichever thread logs, so appending takes the same lock as
            // reading.
            std::lock_guard lock(s_mutex);
            s_messages << message;
        });
    }
    // Puts back the handler found at construction, so nested recorders must end in reverse order.
    ~MessageRecorder() { qInstallMessageHandler(m_previous); }
    static QStringList messages()
    {
        // The copy is made under the lock, so a caller can walk it while other threads go on
        // logging.
        std::lock_guard lock(s_mutex);
        return s_messages;
    }

private:
    QtMessageHandler m_previous;
    static inline std::mutex s_mutex;
    static inline QStringList s_messages;
};

} // namespace

class UserChangePageTest : public TeamsFixture {
protected:
    // Looks the field up by object name at each call. A missing widget fails the test and gives
    // null, which the callers then dereference.
    QLineEdit* hashField(QWidget* page) { return find<QLineEdit>(page, QStringLiteral("userHashInput")); }
    BusyButton* save(QWidget* page) { return find<BusyButton>(page, QStringLiteral("saveUser")); }

    // Another user on the server with one team of their own; the board stays this user.
    QString otherUserWithTeam(const QString& teamName, Team* team = nullptr)
    {
        // newUser leaves the board acting as the new user, so the team created next is made in
        // that user's name and not in that of `me`.
        const QString other = newUser(QStringLiteral("Other"));
        Team asked;
        asked.name = teamName;
        const Team made = blockingWait(Api::createTeam(asked));
        if (team)
            *team = made;
        // Back to the first identity. Without this the board would already be the other user and a
        // later switch would prove nothing.
        EXPECT_TRUE(SettingsApp::setMyHashId(me));
        return other;
    }
};

// A hash id is accepted with 30 to 100 UTF-16 units of which at least 10 differ.
TEST(UserChangeRules, IsHashCorrect)
{
    // Ten different letters meet the variety rule by themselves, so in the rows built from them
    // alone only the length decides.
    const QString ten = QStringLiteral("abcdefghij");
    struct Case {
        QString hash;
        bool correct;
    };
    // Both limits are tried from each side: 29 and 30, 100 and 101 units, 9 and 10 different ones.
    // In the last two rows the length is 34 both times: eight letters plus a surrogate pair make
    // 10 different units, eight letters plus "aa" stay at 8.
    const Case cases[] = {
        { QString(), false },
        { ten.repeated(3).left(29), false },
        { ten.repeated(3), true }, // 30, 10 different
        { ten.repeated(10), true }, // 100
        { ten.repeated(10) + QStringLiteral("a"), false }, // 101
        { QStringLiteral("abcdefghi").repeated(5).left(40), false }, // 40 made of 9 different
        { QStringLiteral("abcdefghi").repeated(4) + QStringLiteral("Z"), true },
        // Code units: one character outside the BMP is two different units.
        { QStringLiteral("abcdefgh").repeated(4) + QStringLiteral("\U0001F600"), true },
        { QStringLiteral("abcdefgh").repeated(4) + QStringLiteral("aa"), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserChangePage::_isHashCorrect(c.hash), c.correct) << c.hash.size() << " " << c.hash.toStdString();
}

TEST_F(UserChangePageTest, FieldRulesAndTheDisabledCreateButton)
{
    QWidget* page = openRoute(QStringLiteral("/userChange"));
    auto* state = find<QAction>(page, QStringLiteral("userHashState"));
    EXPECT_EQ(page->focusProxy(), hashField(page));
    EXPECT_FALSE(state->isVisible());
    EXPECT_FALSE(save(page)->isEnabled());
    auto* createNew = find<QPushButton>(page, QStringLiteral("createNewUser"));
    EXPECT_FALSE(createNew->isEnabled());
    EXPECT_EQ(createNew->toolTip(), QStringLiteral("In development"));

    // The mark in the field appears only for text that breaks the rule. 29 units are one too few,
    // although ten of them differ.
    type(hashField(page), QStringLiteral("abcdefghij").repeated(3).left(29));
    EXPECT_TRUE(state->isVisible());
    snapshot(QStringLiteral("user-change-short-hash"));
    EXPECT_FALSE(save(page)->isEnabled());
    type(hashField(page), QStringLiteral("abcdefghij").repeated(3));
    EXPECT_FALSE(state->isVisible());
    EXPECT_TRUE(save(page)->isEnabled());
    // 101 units with 11 different ones: only the upper length limit is broken.
    type(hashField(page), QStringLiteral("abcdefghij").repeated(10) + QStringLiteral("x"));
    EXPECT_TRUE(state->isVisible());
    EXPECT_FALSE(save(page)->isEnabled());
    // An empty field is not marked as a mistake, though saving is disabled for it too, as the
    // checks on the fresh page show.
    type(hashField(page), QString());
    EXPECT_FALSE(state->isVisible());
}

TEST_F(UserChangePageTest, SwitchTakesTheOtherUsersProfileAndTeams)
{
    Team theirs;
    // Made before "My team", because the helper changes the identity and then returns to `me`, who
    // has to own the next team.
    const QString other = otherUserWithTeam(QStringLiteral("Their team"), &theirs);
    const Team mine = createTeamOnServer(QStringLiteral("My team"));
    SettingTeamPage* teamPage = openTeamPage();
    // Starts after the setup, so only lines logged during the switch itself are searched for hash
    // ids.
    MessageRecorder recorder;

    find<QToolButton>(teamPage, QStringLiteral("changeUser"))->click();
    QWidget* page = navigator->topPage();
    ASSERT_EQ(page->objectName(), QStringLiteral("UserChangePage"));
    type(hashField(page), other);
    save(page)->click();
    // The click returns before the answer is handled, so the busy state can be seen here. The
    // locked field keeps the typed id from changing during the request.
    EXPECT_TRUE(save(page)->isBusy());
    EXPECT_FALSE(hashField(page)->isEnabled());
    // On success the page leaves the stack by itself, and the team tab on top again is the sign
    // that the switch is done. The checks below need that state, hence the assertion.
    ASSERT_TRUE(waitFor([&] { return navigator->topPage() == teamPage; }));

    EXPECT_EQ(SettingsApp::getMyHashId(), other);
    EXPECT_EQ(SettingsApp::getCurrentUser().name, QStringLiteral("Other"));
    EXPECT_EQ(SettingsApp::getCurrentUser().hash, other);
    const auto& teams = *TeamDataCore::instance().teams;
    // Exactly one team: the other user's collection replaces the old one and is not merged into
    // it.
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_TRUE(teams.contains(theirs.teamHash));
    EXPECT_FALSE(teams.contains(mine.teamHash));

    // The team tab shows the new user and, once merged, that user's teams.
    ASSERT_TRUE(waitFor([&] {
        return find<QLineEdit>(teamPage, QStringLiteral("myName"))->text() == QStringLiteral("Other")
            && teamPage->findChild<QWidget*>(QStringLiteral("teamRow_") + theirs.teamHash) != nullptr;
    }));
    EXPECT_EQ(find<QLineEdit>(teamPage, QStringLiteral("myHashId"))->text(), other);
    EXPECT_NE(teamPage->findChild<QWidget*>(QStringLiteral("teamRow_") + theirs.teamHash), nullptr);
    EXPECT_EQ(teamPage->findChild<QWidget*>(QStringLiteral("teamRow_") + mine.teamHash), nullptr);

    // Neither the typed nor the old hash id was written to any log line.
    for (const QString& line : MessageRecorder::messages()) {
        EXPECT_FALSE(line.contains(other)) << line.toStdString();
        EXPECT_FALSE(line.contains(me)) << line.toStdString();
    }
}

TEST_F(UserChangePageTest, UnknownUserChangesNothing)
{
    const Team mine = createTeamOnServer(QStringLiteral("My team"));
    // The stored collection is kept as text, so comparing it at the end shows any change, not just
    // a lost team.
    const QString collectionBefore = SettingsApp::getTeamCollection();
    QWidget* page = openRoute(QStringLiteral("/userChange"));
    // A generated id passes the field rule, so the button is enabled and the click really sends a
    // request, but no user on the server has this id.
    type(hashField(page), HashHelper::generateHash());
    save(page)->click();
    // The page stays open on failure, so the end of the busy state is what to wait for.
    ASSERT_TRUE(waitFor([&] { return !save(page)->isBusy(); }));
    EXPECT_EQ(find<ErrorLineWidget>(page, QStringLiteral("errorLine"))->shownText(),
              QStringLiteral("Error: User not found"));
    snapshot(QStringLiteral("user-change-not-found"));
    // Button and field are usable again, so the user can correct the id and retry without
    // reopening the page.
    EXPECT_TRUE(save(page)->isEnabled());
    EXPECT_TRUE(hashField(page)->isEnabled());
    EXPECT_EQ(navigator->topPage(), page);
    EXPECT_EQ(SettingsApp::getMyHashId(), me);
    EXPECT_EQ(SettingsApp::getCurrentUser().name, QStringLiteral("Me"));
    EXPECT_EQ(SettingsApp::getTeamCollection(), collectionBefore);
    EXPECT_TRUE(TeamDataCore::instance().teams->contains(mine.teamHash));
}

TEST_F(UserChangePageTest, ACancelledSwitchIsAbandonedWhenItsAnswerComesLate)
{
    Team theirs;
    const QString other = otherUserWithTeam(QStringLiteral("Their team"), &theirs);
    const Team mine = createTeamOnServer(QStringLiteral("My team"));
    // The server's own answer for that user, given late by a slow server in its place.
    const User answer = blockingWait(Api::getUserByHash(other));
    // Atomic because the handler sets it on a server thread while the test thread polls it.
    std::atomic<bool> answered = false;
    TlsTestServer slow;
    slow.http().Get("/api/user", [&](const httplib::Request&, httplib::Response& response) {
        // The delay keeps the request pending while the test clicks cancel.
        slow.sleepUnlessStopped(std::chrono::milliseconds(500));
        response.set_content(answer.toJson().dump(), "application/json");
        answered = true;
    });
    slow.start();
    // The real host is remembered before the slow server takes its place. The guard puts it back
    // even when an assertion leaves the test early.
    const QString server = Api::serverHost();
    slow.useForApi();
    const auto restore = qScopeGuard([&server] { Api::setServerHost(server); });
    const QString collectionBefore = SettingsApp::getTeamCollection();

    SettingTeamPage* teamPage = openTeamPage();
    find<QToolButton>(teamPage, QStringLiteral("changeUser"))->click();
    QWidget* page = navigator->topPage();
    ASSERT_EQ(page->objectName(), QStringLiteral("UserChangePage"));
    type(hashField(page), other);
    save(page)->click();
    // Clicked straight after saving, with no event loop run in between, so the answer cannot have
    // been handled yet.
    find<QPushButton>(page, QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(navigator->topPage(), teamPage);

    // The flag is set just before the handler returns, so the response may still be on its way.
    // The second wait therefore watches for a wrong change for a full second, and a passing run
    // always spends that time.
    ASSERT_TRUE(waitFor([&] { return answered.load(); }));
    // Given every chance to take effect, the late answer changes nothing.
    EXPECT_FALSE(waitFor(
        [&] { return SettingsApp::getMyHashId() != me || !TeamDataCore::instance().teams->contains(mine.teamHash); },
        1000));
    EXPECT_EQ(SettingsApp::getMyHashId(), me);
    EXPECT_EQ(SettingsApp::getCurrentUser().name, QStringLiteral("Me"));
    EXPECT_EQ(SettingsApp::getTeamCollection(), collectionBefore);
    EXPECT_FALSE(TeamDataCore::instance().teams->contains(theirs.teamHash));
    // The one request is the user lookup. A second would mean that the abandoned switch had gone
    // on to fetch teams.
    EXPECT_EQ(slow.requests().size(), 1u) << "nothing was synchronised for the other user";
    EXPECT_EQ(find<QLineEdit>(teamPage, QStringLiteral("myName"))->text(), QStringLiteral("Me"));
    EXPECT_NE(teamPage->findChild<QWidget*>(QStringLiteral("teamRow_") + mine.teamHash), nullptr);
}
