// The request layer against a real benchly-server: BENCHLY_SERVER names it (host:port) and
// BENCHLY_CA_BUNDLE its certificate. Run by run-under-wine.sh, which starts the server.
#include "core/Api/Api.h"
#include "core/async/BlockingWait.h"
#include "core/records/SettingsApp.h"
#include "core/records/Team.h"
#include "core/records/User.h"
#include "protocol/StatusCode.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Exercises the request layer end to end, with blockingWait turning each asynchronous call into a
// plain result. Before each test the fixture points the settings at a temporary ini file and
// stores a new user hash there. The longer test then builds up server state step by step: user,
// team, status, and finally a sync that must show that status.
class ServerRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from here, and gtest then leaves out the test body, so no request is
        // sent.
        if (qEnvironmentVariableIsEmpty("BENCHLY_SERVER"))
            GTEST_SKIP() << "BENCHLY_SERVER is not set";
        ASSERT_TRUE(settingsDir.isValid());
        ASSERT_TRUE(SettingsApp::initAt(settingsDir.filePath(QStringLiteral("benchly.ini"))));
        // 30 characters of a fresh identity, so that reruns meet a fresh user.
        myHash = QUuid::createUuid().toString(QUuid::Id128).left(30);
        SettingsApp::setMyHashId(myHash);
    }

    // Deletes the directory with the ini file when the fixture is destroyed after each test.
    QTemporaryDir settingsDir;
    QString myHash;
};

TEST_F(ServerRoundTripTest, AUserCreatesATeamSetsAStatusAndSeesItInTheSync)
{
    User me;
    me.name = QStringLiteral("Wine user");
    me.hash = myHash;
    ASSERT_TRUE(blockingWait(Api::createUser(me)));
    EXPECT_EQ(blockingWait(Api::getUserByHash(myHash)).name, QStringLiteral("Wine user"));

    Team team;
    team.name = QStringLiteral("MyTeam");
    const Team created = blockingWait(Api::createTeam(team));
    // Fatal, because the status call and the search below depend on this hash.
    ASSERT_FALSE(created.teamHash.isEmpty());
    EXPECT_EQ(created.name, QStringLiteral("MyTeam"));

    ASSERT_TRUE(blockingWait(Api::sendTeamStatus(created, benchly::StatusCode::Working)));

    const nlohmann::ordered_json answer = blockingWait(Api::sync(nlohmann::ordered_json::object()));
    ASSERT_TRUE(answer.is_array());
    // Stays -1 if the team, the member or its status is absent from the answer.
    int myStatus = -1;
    for (const auto& entry : answer) {
        // Compared by hash, since each run creates a team with the same name.
        if (entry["team"]["teamHash"] != created.teamHash.toStdString())
            continue;
        for (const auto& member : entry["list"])
            if (member["hash"] == myHash.toStdString())
                myStatus = member.value("status", -1);
    }
    EXPECT_EQ(myStatus, benchly::toInt(benchly::StatusCode::Working));
}

TEST_F(ServerRoundTripTest, TheServerAnswersItsVersion) { EXPECT_FALSE(blockingWait(Api::getLastVersion()).isEmpty()); }

} // namespace
