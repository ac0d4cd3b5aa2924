// The board's start sequence against the real benchly-server: on an empty store it creates the
// user, then "MyTeam", then refreshes; a first start while the server is unreachable is retried
// at each refresh tick and reported once, and so is the version check until it has an answer.
#include "support/HomeFixture.h"
#include "ServerProcess.h"

#include "core/records/SettingsApp.h"
#include "gui/screens/HomeWindowSize.h"

#include <QSignalSpy>
#include <QTest>

namespace {

class HomeStartTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        m_logStart = ServerProcess::log().size();
    }
    static void useRealServer() { Api::setServerHost(qEnvironmentVariable("BENCHLY_SERVER")); }

    // The requests the server logged since the test began, as "METHOD path" in order. The
    // server writes its line after answering, so the log may lag the client a little.
    QStringList requests(int atLeast = 0) const
    {
        QTest::qWaitFor([&] { return loggedRequests().size() >= atLeast; }, 5000);
        return loggedRequests();
    }
    QStringList loggedRequests() const
    {
        QStringList out;
        const QStringList lines = ServerProcess::log().mid(m_logStart).split('\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            for (const char* method : { "GET ", "POST ", "PUT ", "DELETE " }) {
                const qsizetype at = line.indexOf(QLatin1String(method));
                if (at >= 0) {
                    out << line.mid(at).section(' ', 0, 1);
                    break;
                }
            }
        }
        return out;
    }

    void expectStartedWithMyTeam()
    {
        const QString myHash = SettingsApp::getMyHashId();
        EXPECT_EQ(SettingsApp::getCurrentUser().hash, myHash);
        EXPECT_EQ(controller->currentUser.hash, myHash);
        const User onServer = blockingWait(Api::getUserByHash(myHash));
        EXPECT_EQ(onServer.name, "") << "the user is created with an empty name";

        const OrderedMap<Team> collection = TeamDataCore::instance().teamCollection();
        ASSERT_EQ(collection.size(), 1u);
        const Team team = collection.begin()->second;
        EXPECT_EQ(team.name, "MyTeam");
        EXPECT_EQ(team.ownerHash, myHash);
        EXPECT_EQ(team.teamHash.size(), 30) << "the hash the server gave, not the provisional one";

        ASSERT_EQ(controller->shownTeams->size(), 1u);
        EXPECT_EQ(controller->shownTeams, TeamDataCore::instance().teams) << "the collection's own map";
        const auto record = controller->shownTeams->value(team.teamHash);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->userCollection.size(), 1);
        EXPECT_EQ(record->userCollection[0].hash, myHash);

        const QSizeF expected = HomeWindowSize::calc(1, 1, 41.2, 50);
        EXPECT_EQ(platform.windowManager.sizeValue, expected);
        EXPECT_EQ(expected, HomeWindowSize::onWindows ? QSizeF(195, 103) : QSizeF(180, 98));
    }

private:
    qsizetype m_logStart = 0;
};

TEST_F(HomeStartTest, EmptyStoreCreatesTheUserThenMyTeamThenRefreshes)
{
    useRealServer();
    int redraws = 0;
    QObject::connect(controller.get(), &HomeController::teamsChanged, [&] { ++redraws; });

    blockingWait(controller->_initState());

    EXPECT_TRUE(controller->isStarted);
    EXPECT_EQ(requests(3), QStringList({ "POST /api/user", "POST /api/team", "POST /api/sync" }));
    expectStartedWithMyTeam();
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(platform.crashReporter.reports.isEmpty());
    EXPECT_EQ(controller->shownTeamCount, 1);
    EXPECT_EQ(controller->shownMaxUserCount, 1);

    // The next start finds the user and the team and only refreshes.
    TeamDataCore::resetInstance();
    auto again = std::make_unique<HomeController>();
    blockingWait(again->_initState());
    EXPECT_TRUE(again->isStarted);
    EXPECT_EQ(requests(5).mid(4), QStringList({ "POST /api/sync" })) << "after the check's GET /api/user";
    EXPECT_EQ(TeamDataCore::instance().teamCollection().size(), 1u);
}

TEST_F(HomeStartTest, UnreachableFirstStartIsRetriedAtEachRefreshTickAndReportedOnce)
{
    blockingWait(controller->_loadVersion());
    EXPECT_EQ(GlobalVar::instance().lastVersion, "");
    EXPECT_TRUE(controller->_isAvailableNewVersion()) << "the new-version mark shows while the version is unknown";
    blockingWait(controller->_initState());
    EXPECT_FALSE(controller->isStarted);
    EXPECT_TRUE(controller->shownTeams->isEmpty()) << "the board keeps its waiting indicator";
    EXPECT_TRUE(SettingsApp::getCurrentUser().hash.isEmpty()) << "no profile stored for a user the server lacks";
    ASSERT_EQ(platform.crashReporter.reports.size(), 1);
    const QString firstError = platform.crashReporter.reports[0].message;

    // Two more ticks of the refresh timer while the server is still away: the start and the
    // version check are retried, the same failure is not reported again.
    QSignalSpy versionChecked(controller.get(), &HomeController::headerChanged);
    for (int tick = 0; tick < 2; ++tick) {
        controller->_refreshTick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isStarting(); }, 10'000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return versionChecked.size() == tick + 1; }, 10'000));
    }
    EXPECT_FALSE(controller->isStarted);
    EXPECT_EQ(GlobalVar::instance().lastVersion, "");
    EXPECT_EQ(platform.crashReporter.reports.size(), 1) << firstError.toStdString();
    EXPECT_TRUE(requests().isEmpty());

    // The server is back: the next tick completes the start and learns the last version.
    useRealServer();
    controller->_refreshTick();
    const auto versionKnown = [] { return GlobalVar::instance().lastVersion == ServerProcess::versionApp; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isStarted; }, 10'000));
    EXPECT_TRUE(QTest::qWaitFor(versionKnown, 10'000)) << "the version check is repeated with the start";
    QStringList sent = requests(4);
    EXPECT_EQ(sent.removeAll("GET /api/version/app/last"), 1) << "the check runs beside the start";
    EXPECT_EQ(sent, QStringList({ "POST /api/user", "POST /api/team", "POST /api/sync" }));
    expectStartedWithMyTeam();
    EXPECT_EQ(platform.crashReporter.reports.size(), 1);
    EXPECT_EQ(GlobalVar::instance().currentVersion, controller->packageInfo.version);
    EXPECT_FALSE(controller->packageInfo.version.isEmpty());

    // Answered once: later ticks refresh the teams but ask for the version no more.
    controller->_refreshTick();
    controller->_refreshTick();
    QTest::qWait(500);
    EXPECT_EQ(requests().count("GET /api/version/app/last"), 1);
}

} // namespace
