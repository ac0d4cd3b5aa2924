// The client's Api and TeamDataCore against the real benchly-server program over HTTPS.
#include "ServerProcess.h"

#include "core/Api/Api.h"
#include "core/Exceptions/ApiException.h"
#include "core/Exceptions/UserNotFoundException.h"
#include "core/async/BlockingWait.h"
#include "core/Helpers/HashHelper.h"
#include "core/records/SettingsApp.h"
#include "core/models/TeamDataCore.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

namespace {

Team teamWith(const QString& name, const QString& teamHash = {})
{
    Team team;
    team.name = name;
    team.teamHash = teamHash;
    return team;
}

// The message of the ApiException a task fails with ("" when it does not fail so).
template <typename T> QString apiFailure(QCoro::Task<T> task)
{
    // Only ApiException is turned into text. An exception of an unrelated type leaves through
    // blockingWait and fails the calling test.
    try {
        blockingWait(std::move(task));
    } catch (const ApiException& e) {
        return e.message();
    }
    return {};
}

} // namespace

// One process plays several people here: the identity lives in SettingsApp, and switching it with
// actAs changes who the next request comes from. The server and its database are shared by all
// these tests, so each test creates its own users and teams under fresh hashes instead of
// expecting an empty server.
class ClientServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        // A new settings file for each test keeps the identity of one test from reaching the next.
        ASSERT_TRUE(SettingsApp::initAt(settingsDir.filePath(QStringLiteral("benchly.ini"))));
        // The collection is a singleton, so teams left by an earlier test would otherwise be sent
        // and merged here.
        TeamDataCore::resetInstance();
    }
    void TearDown() override { TeamDataCore::resetInstance(); }

    // Makes `identity` the one every later request carries.
    static void actAs(const QString& identity) { ASSERT_TRUE(SettingsApp::setMyHashId(identity)); }

    // Creates a user on the server with a fresh identity (or the one given) and acts as it.
    static QString newUser(const QString& name, QString identity = {})
    {
        if (identity.isEmpty())
            identity = HashHelper::generateHash();
        // Must come before createUser: the User below carries only a name, and the server learns
        // the identity from the request itself.
        actAs(identity);
        User user;
        user.name = name;
        EXPECT_TRUE(blockingWait(Api::createUser(user)));
        return identity;
    }

    static Team newTeam(const QString& name)
    {
        Team team = blockingWait(Api::createTeam(teamWith(name)));
        // The hash is assigned by the server; teamWith(name) sends an empty one.
        EXPECT_EQ(team.teamHash.size(), 30);
        return team;
    }

    // The record of a team in the collection after a forced synchronisation.
    static std::shared_ptr<TeamComplex> syncedRecord(const QString& teamHash, bool reportOwnStatus = false)
    {
        // The record is looked up after the sync has finished, so it shows the merged members and
        // statuses.
        blockingWait(TeamDataCore::instance().sync(true, reportOwnStatus));
        return TeamDataCore::instance().teams->value(teamHash);
    }

    // The raw "/api/sync" answer, sent with the collection's status map.
    static nlohmann::ordered_json rawSync() { return blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2())); }

    // A member's status in the raw sync answer of the current identity.
    static int statusInRawSync(const QString& teamHash, const QString& memberHash)
    {
        // memberHash has to be the hash this identity is shown: its own identity for its own
        // entry, but the public id for anybody else.
        for (const auto& element : rawSync()) {
            if (element["team"]["teamHash"] != teamHash.toStdString())
                continue;
            for (const auto& user : element["list"]) {
                if (user["hash"] == memberHash.toStdString())
                    return user["status"];
            }
        }
        // Tells a team or member missing from the answer apart from a real status, including 0.
        return -1;
    }

    QTemporaryDir settingsDir;
};

TEST_F(ClientServerTest, UserIsCreatedLookedUpUpdatedAndRecovered)
{
    // "%41" must reach the server as three characters, not as "A".
    const QString me
        = newUser(QStringLiteral("Zoë Ünal"), QStringLiteral("%41%42^#&*()-=+_") + HashHelper::generateHash());
    User found = blockingWait(Api::getUserByHash(me));
    EXPECT_EQ(found.name, QStringLiteral("Zoë Ünal"));
    EXPECT_EQ(found.hash, me);
    EXPECT_THROW(blockingWait(Api::getUserByHash(HashHelper::generateHash())), UserNotFoundException);
    // me begins with the six characters "%41%42", which percent-decode to "AB". If the server
    // decoded the identity once too often, this hash would name the same user and the lookup would
    // succeed.
    EXPECT_THROW(blockingWait(Api::getUserByHash(QStringLiteral("AB") + me.mid(6))), UserNotFoundException);

    User changed;
    changed.name = QStringLiteral("Zoë");
    EXPECT_TRUE(blockingWait(Api::updateUser(changed)));
    EXPECT_EQ(blockingWait(Api::getUserByHash(me)).name, QStringLiteral("Zoë"));
    EXPECT_TRUE(blockingWait(Api::updateUserTelegramId(QStringLiteral("123456789"))));

    // A board that lost its profile creates the same identity again and keeps its user.
    User again;
    again.name = QStringLiteral("Other");
    EXPECT_TRUE(blockingWait(Api::createUser(again)));
    // Creating an existing identity reports success but does not overwrite: the name stays "Zoë",
    // not "Other".
    EXPECT_EQ(blockingWait(Api::getUserByHash(me)).name, QStringLiteral("Zoë"));
}

TEST_F(ClientServerTest, TeamsAreCreatedJoinedRenamedLeftAndDeleted)
{
    const QString owner = newUser(QStringLiteral("Owner"));
    const Team created = newTeam(QStringLiteral("Crew"));
    EXPECT_EQ(created.name, QStringLiteral("Crew"));
    EXPECT_EQ(created.ownerHash, owner);
    EXPECT_TRUE(created.isCurrentUserOwner());

    const QString member = newUser(QStringLiteral("Member"));
    // The name is left empty on purpose, so the joined team takes the server's name, "Crew".
    // Further down a join that brings its own name, "Local", keeps it, and also shows that joining
    // twice is no error.
    const Team joined = blockingWait(Api::joinTeam(teamWith({}, created.teamHash)));
    EXPECT_EQ(joined.name, QStringLiteral("Crew"));
    EXPECT_EQ(joined.teamHash, created.teamHash);
    // A member is given a public id for the owner, not the identity the owner signs requests with.
    EXPECT_NE(joined.ownerHash, owner);
    EXPECT_FALSE(joined.isCurrentUserOwner());
    EXPECT_EQ(blockingWait(Api::joinTeam(teamWith(QStringLiteral("Local"), created.teamHash))).name,
              QStringLiteral("Local"));
    const QString unknown = HashHelper::generateHash();
    EXPECT_EQ(apiFailure(Api::joinTeam(teamWith({}, unknown))), QStringLiteral("Not found team with hash: ") + unknown);

    // Members may not rename; the owner may neither leave nor be left without a team.
    EXPECT_TRUE(apiFailure(Api::updateTeam(teamWith(QStringLiteral("Mine"), created.teamHash)))
                    .startsWith(QStringLiteral("http status: 403 body: ")));
    EXPECT_TRUE(blockingWait(Api::unjoinTeam(created)));
    EXPECT_TRUE(blockingWait(Api::unjoinTeam(created))); // 404 is success

    actAs(owner);
    EXPECT_TRUE(apiFailure(Api::unjoinTeam(created)).startsWith(QStringLiteral("http status: 409 body: ")));
    EXPECT_TRUE(blockingWait(Api::updateTeam(teamWith(QStringLiteral("Crew 2"), created.teamHash))));
    // Nothing was added to the local collection in this test, so the team is listed because of the
    // membership the server has stored, not because the client asked for it.
    EXPECT_EQ(rawSync()[0]["team"]["name"], "Crew 2");
    EXPECT_TRUE(blockingWait(Api::deleteTeam(created)));
    EXPECT_TRUE(blockingWait(Api::deleteTeam(created))); // 404 is success
    EXPECT_TRUE(rawSync().empty());
}

TEST_F(ClientServerTest, OwnerRemovesABlockedMemberForGood)
{
    const QString owner = newUser(QStringLiteral("Owner"));
    const Team team = newTeam(QStringLiteral("Crew"));
    const QString member = newUser(QStringLiteral("Member"));
    // The member has to join before the owner synchronises, or the record below would hold one
    // entry.
    blockingWait(Api::joinTeam(team));

    actAs(owner);
    TeamDataCore::instance().addTeam(team);
    auto record = syncedRecord(team.teamHash);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->userCollection.size(), 2);
    // A copy taken from the synced list, because its hash is the public id by which the owner can
    // name the member; the identity in `member` is not known to the owner's board.
    const User memberEntry = record->userCollection[1];
    EXPECT_EQ(memberEntry.name, QStringLiteral("Member"));
    // The last argument asks for a block as well as the removal. The repeat with false finds no
    // member and does not lift the block: the join at the end is still refused with 403.
    EXPECT_TRUE(blockingWait(Api::deleteUserFromTeam(memberEntry, team, true)));
    EXPECT_TRUE(blockingWait(Api::deleteUserFromTeam(memberEntry, team, false))); // 404 is success
    // The owner cannot remove their own entry.
    EXPECT_TRUE(apiFailure(Api::deleteUserFromTeam(record->userCollection[0], team, false))
                    .startsWith(QStringLiteral("http status: 409 body: ")));
    // A new sync is needed to see the removal, as the deletions above went straight to the server.
    EXPECT_EQ(syncedRecord(team.teamHash)->userCollection.size(), 1);

    actAs(member);
    EXPECT_TRUE(apiFailure(Api::joinTeam(team)).startsWith(QStringLiteral("http status: 403 body: ")));
}

TEST_F(ClientServerTest, SynchronisationMergesMembersAndStatuses)
{
    const QString owner = newUser(QStringLiteral("Owner"));
    const Team team = newTeam(QStringLiteral("Crew"));
    const QString member = newUser(QStringLiteral("Mémber"));
    blockingWait(Api::joinTeam(team));
    // Sent directly to the server as the member, so the owner's board can learn Busy only through
    // its own sync.
    EXPECT_TRUE(blockingWait(Api::sendTeamStatus(team, benchly::StatusCode::Busy)));
    EXPECT_TRUE(rawSync().size() == 1); // the member is seen

    actAs(owner);
    TeamDataCore::instance().addTeam(team);
    // Set only in the local collection. The sync below has to carry it to the server, which the
    // member's raw answer later confirms with status 1.
    TeamDataCore::instance().setMyStatusToTeam(team.teamHash, benchly::StatusCode::Working);
    auto record = syncedRecord(team.teamHash);
    ASSERT_TRUE(record);
    auto& core = TeamDataCore::instance();
    EXPECT_TRUE(core.isConnected);
    EXPECT_EQ(core.teamCount, 1);
    // The longest team counts its owner too: Owner and Mémber make 2.
    EXPECT_EQ(core.maxUserCount, 2);
    ASSERT_EQ(record->userCollection.size(), 2);
    EXPECT_EQ(record->userCollection[0].hash, owner);
    EXPECT_EQ(record->userCollection[0].name, QStringLiteral("Owner"));
    EXPECT_EQ(record->userCollection[0].status, benchly::StatusCode::Working);
    EXPECT_EQ(record->userCollection[1].name, QStringLiteral("Mémber"));
    EXPECT_EQ(record->userCollection[1].status, benchly::StatusCode::Busy);
    // The public id is as long as an identity, so length alone does not tell the two apart; the
    // next check does.
    EXPECT_EQ(record->userCollection[1].hash.size(), 30);
    EXPECT_NE(record->userCollection[1].hash, member);

    // The member's board is told the owner's status, under the owner's public id.
    actAs(member);
    // The collection was not reset after the owner's turn, so its status map goes out with this
    // request under the member's identity. The checks below therefore look only at the owner's
    // entry, the first in the list.
    auto answer = rawSync();
    EXPECT_EQ(answer[0]["list"][0]["status"], 1);
    EXPECT_EQ(answer[0]["team"]["ownerHash"], answer[0]["list"][0]["hash"]);
    // Searches the whole answer, so the owner's identity may not turn up in any field, not just
    // the hash fields.
    EXPECT_EQ(answer.dump().find(owner.toStdString()), std::string::npos);

    // The server writes a request's line after its answer, from a thread of its own.
    QString log = ServerProcess::log();
    // Polls for up to 5 seconds, 250 rounds of 20 ms. Waiting for a sync line first keeps the two
    // absence checks below from passing merely because nothing has been logged yet.
    for (int i = 0; i < 250 && !log.contains(QStringLiteral("POST /api/sync 200")); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = ServerProcess::log();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("POST /api/sync 200")));
    EXPECT_FALSE(log.contains(owner));
    EXPECT_FALSE(log.contains(member));
}

TEST_F(ClientServerTest, StatusSetOnAnotherMachineReachesThisOne)
{
    const QString me = newUser(QStringLiteral("Me"));
    const Team team = newTeam(QStringLiteral("Crew"));
    auto& core = TeamDataCore::instance();
    core.addTeam(team);
    std::vector<std::pair<int, QString>> received;
    QObject listener;
    // listener is the connection's context and is declared after `received`, so it is destroyed
    // first and the connection ends before the captured vector is gone. The core itself outlives
    // this function.
    QObject::connect(&core, &TeamDataCore::ownStatusReported, &listener, [&](const TimerChangedArgs& args) {
        received.emplace_back(benchly::toInt(args.status), args.teamHash.value_or(QString()));
    });

    // This machine reset its timer two minutes ago; another machine starts it now.
    core.setMyStatusToTeam(team.teamHash, benchly::StatusCode::Off);
    // Backdated after the status is set, so the local Off is 120 seconds older than the Working
    // that the next line stores on the server.
    core.teams->value(team.teamHash)->myStatusChangedAt = QDateTime::currentDateTime().addSecs(-120);
    // Plays the other machine: same identity, but the status goes to the server without passing
    // through this collection.
    EXPECT_TRUE(blockingWait(Api::sendTeamStatus(team, benchly::StatusCode::Working)));
    // The newer stored status replaces the local Off, and because reportOwnStatus is true the
    // change is signalled exactly once, as the pair (1, team hash).
    EXPECT_EQ(syncedRecord(team.teamHash, true)->userCollection[0].status, benchly::StatusCode::Working);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_pair(1, team.teamHash));

    // A newer local status wins over the stored one.
    received.clear();
    // This change is made now, so it is newer than the stored Working. The sync keeps Pause,
    // signals nothing and leaves 2 on the server.
    core.setMyStatusToTeam(team.teamHash, benchly::StatusCode::Pause);
    EXPECT_EQ(syncedRecord(team.teamHash, true)->userCollection[0].status, benchly::StatusCode::Pause);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(statusInRawSync(team.teamHash, me), 2);

    // A team just added again on this machine (status 0) takes the stored status.
    core.removeTeam(team);
    // Adding the team again starts a new record without the earlier Pause. The sync must fetch it
    // from the server and signal it as 2, rather than overwrite it with the new record's 0.
    core.addTeam(team);
    EXPECT_EQ(syncedRecord(team.teamHash, true)->userCollection[0].status, benchly::StatusCode::Pause);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_pair(2, team.teamHash));
}

TEST_F(ClientServerTest, TeamsTheServerNoLongerListsLeaveTheCollection)
{
    newUser(QStringLiteral("Owner"));
    const Team kept = newTeam(QStringLiteral("Kept"));
    const Team gone = newTeam(QStringLiteral("Gone"));
    auto& core = TeamDataCore::instance();
    core.addTeam(kept);
    core.addTeam(gone);
    blockingWait(core.sync(true));
    EXPECT_EQ(core.teamCount, 2);
    // Deleted on the server only; the collection still holds the team until the sync that follows.
    EXPECT_TRUE(blockingWait(Api::deleteTeam(gone)));
    blockingWait(core.sync(true));
    EXPECT_EQ(core.teamCount, 1);
    EXPECT_EQ(core.teams->keys(), std::vector<QString> { kept.teamHash });
    EXPECT_TRUE(blockingWait(Api::deleteTeam(kept)));
    blockingWait(core.sync(true));
    // An empty list is a valid answer, not a failed sync: the last team is dropped and both counts
    // go back to 0.
    EXPECT_EQ(core.teamCount, 0);
    EXPECT_EQ(core.maxUserCount, 0);
    EXPECT_TRUE(core.teams->isEmpty());
}

TEST_F(ClientServerTest, LastVersionComesFromTheServer)
{
    // The expected value is the one ServerProcess passes to the program as --version-app.
    EXPECT_EQ(blockingWait(Api::getLastVersion()), QString::fromLatin1(ServerProcess::versionApp));
}
