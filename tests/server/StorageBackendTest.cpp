// The storage back ends side by side: every case runs on SQLite and on a PostgreSQL of its
// own, through the Storage interface and the team rules above it.
#include "PostgresCluster.h"
#include "PostgresFixture.h"
#include "ServerFixture.h"

#include "http/TeamEndpoints.h"
#include "service/Identity.h"
#include "service/ServiceError.h"
#include "storage/PostgresStorage.h"
#include "storage/SqliteStorage.h"
#include "storage/StorageError.h"

#include <barrier>
#include <chrono>
#include <functional>
#include <thread>

using nlohmann::json;
using namespace bserver;

namespace {

enum class Backend {
    Sqlite,
    Postgres
};

// The back end's name in test lists, instead of its bytes.
void PrintTo(Backend backend, std::ostream* out) { *out << (backend == Backend::Sqlite ? "Sqlite" : "Postgres"); }

class StorageBackendTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres) {
            std::string why;
            m_cluster = PostgresCluster::shared(&why);
            if (!m_cluster)
                GTEST_SKIP() << why;
            m_db = m_cluster->createDatabase();
        } else {
            m_db = (m_dir.path() / "benchly.sqlite").string();
        }
        m_storage = open();
    }

    // Another storage on the same data: for PostgreSQL another pool of connections, as a
    // second server process has.
    std::unique_ptr<Storage> open() const
    {
        if (GetParam() == Backend::Postgres)
            return std::make_unique<PostgresStorage>(m_db);
        return std::make_unique<SqliteStorage>(m_db);
    }

    // Another storage that waits as long as the database takes: for tests of racing
    // transactions, whose retries on a loaded machine may outlast the usual limits.
    std::unique_ptr<Storage> openPatient() const
    {
        if (GetParam() != Backend::Postgres)
            return open();
        PostgresConnector::Limits limits;
        limits.statement = limits.lock = limits.work = std::chrono::milliseconds(0);
        return std::make_unique<PostgresStorage>(PostgresConnector(m_db, {}, limits));
    }

    int schemaVersion(Storage& storage) const
    {
        if (auto* pg = dynamic_cast<PostgresStorage*>(&storage))
            return pg->schemaVersion();
        return dynamic_cast<SqliteStorage&>(storage).schemaVersion();
    }

    // A user with a team of its own, committed.
    std::pair<UserRecord, TeamRecord> userWithTeam(Storage& s, const std::string& name, Millis at = 1)
    {
        std::pair<UserRecord, TeamRecord> out;
        s.transact([&] {
            out.first = s.insertUser(randomToken(64), randomToken(30), name, "img:" + name, at);
            out.second = s.insertTeam(randomToken(30), name + "'s team", out.first.id, at);
            s.addMember(out.second.id, out.first.id, at);
        });
        return out;
    }

    TempDir m_dir;
    PostgresCluster* m_cluster = nullptr;
    std::string m_db;
    std::unique_ptr<Storage> m_storage;
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

TEST_P(StorageBackendTest, UsersAreFoundByDigestAndPublicIdWithTheirProfile)
{
    auto& s = *m_storage;
    s.transact([&] {
        auto user = s.insertUser("digest-a", "public-a", "Zoë \"A\"", "https://x/a.png", 5);
        EXPECT_GT(user.id, 0);
        s.updateUserProfile(user.id, "Anna ✓", "https://x/b.png");
        s.setTelegramId(user.id, "12345");
        s.setLastSeen(user.id, 1'800'000'000'123);
        EXPECT_EQ(s.userByPublicId("public-a")->lastSeen, 1'800'000'000'123); // seen within the unit
    });
    s.transact([&] {
        auto byDigest = s.userByDigest("digest-a");
        ASSERT_TRUE(byDigest);
        EXPECT_EQ(byDigest->publicId, "public-a");
        EXPECT_EQ(byDigest->name, "Anna ✓");
        EXPECT_EQ(byDigest->imageUrl, "https://x/b.png");
        EXPECT_EQ(byDigest->telegramId, "12345");
        EXPECT_EQ(byDigest->lastSeen, 1'800'000'000'123);
        auto byPublicId = s.userByPublicId("public-a");
        ASSERT_TRUE(byPublicId);
        EXPECT_EQ(byPublicId->id, byDigest->id);
        EXPECT_FALSE(s.userByDigest("public-a"));
        EXPECT_FALSE(s.userByPublicId("digest-a"));
        // Values are bound, never spliced into SQL.
        EXPECT_FALSE(s.userByDigest("' OR '1'='1"));
    });
    EXPECT_THROW(s.transact([&] { s.insertUser("digest-a", "public-b", "dup", "", 6); }), std::exception);
}

TEST_P(StorageBackendTest, TeamsAndMembersComeInJoinOrderWithStatusesAndBlocks)
{
    auto& s = *m_storage;
    auto [owner, team] = userWithTeam(s, "Owner");
    auto [other, otherTeam] = userWithTeam(s, "Other");
    s.transact([&] {
        EXPECT_EQ(team.ownerPublicId, owner.publicId);
        s.addMember(team.id, other.id, 10);
        s.setStatus(team.id, other.id, 31, 12'345);
        s.renameTeam(team.id, "Renamed");
    });
    s.transact([&] {
        auto teams = s.teamsOf(other.id);
        ASSERT_EQ(teams.size(), 2u);
        EXPECT_EQ(teams[0].id, otherTeam.id);
        EXPECT_EQ(teams[1].name, "Renamed");
        EXPECT_EQ(teams[1].ownerPublicId, owner.publicId);
        EXPECT_EQ(s.teamCountOf(other.id), 2);
        auto members = s.membersOf(team.id);
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].userId, owner.id);
        EXPECT_EQ(members[1].name, "Other");
        EXPECT_EQ(members[1].membership.status, 31);
        EXPECT_EQ(members[1].membership.statusAt, 12'345);
        EXPECT_FALSE(members[1].lastSeen);
        EXPECT_EQ(s.membership(team.id, owner.id)->status, 0);
        EXPECT_EQ(s.teamByHash(team.hash)->name, "Renamed");

        s.block(team.id, other.id);
        s.block(team.id, other.id); // twice is once
        s.removeMember(team.id, other.id);
        EXPECT_TRUE(s.isBlocked(team.id, other.id));
        EXPECT_FALSE(s.isBlocked(otherTeam.id, owner.id));
        EXPECT_FALSE(s.membership(team.id, other.id));
    });
    s.transact([&] { s.deleteTeam(team.id); });
    s.transact([&] {
        EXPECT_FALSE(s.teamByHash(team.hash));
        EXPECT_FALSE(s.isBlocked(team.id, other.id));
        EXPECT_EQ(s.teamCountOf(owner.id), 0);
        EXPECT_EQ(s.teamCountOf(other.id), 1);
    });
}

TEST_P(StorageBackendTest, FailedWorkLeavesNothingAndDataOutlivesReopening)
{
    auto& s = *m_storage;
    EXPECT_THROW(s.transact([&] {
        s.insertUser("digest-lost", "public-lost", "Lost", "", 1);
        throw ServiceError(ServiceError::Kind::Conflict, "refused");
    }),
                 ServiceError);
    auto [owner, team] = userWithTeam(s, "Kept");
    m_storage.reset();
    auto reopened = open();
    EXPECT_EQ(schemaVersion(*reopened), 1);
    reopened->transact([&] {
        EXPECT_FALSE(reopened->userByDigest("digest-lost"));
        EXPECT_EQ(reopened->teamsOf(owner.id).size(), 1u);
        EXPECT_EQ(reopened->teamByHash(team.hash)->ownerId, owner.id);
    });
}

// A user's teams and members as one text, every field in order, for comparing two reads.
std::string describe(const std::optional<UserTeams>& found)
{
    if (!found)
        return "none";
    auto seen = [](const std::optional<Millis>& at) { return at ? std::to_string(*at) : std::string("-"); };
    const auto& u = found->user;
    std::string out = std::to_string(u.id) + " " + u.publicId + " " + u.name + " " + u.imageUrl + " " + u.telegramId
        + " " + seen(u.lastSeen) + "\n";
    for (const auto& [team, members] : found->teams) {
        out += "  team " + std::to_string(team.id) + " " + team.hash + " " + team.name + " "
            + std::to_string(team.ownerId) + " " + team.ownerPublicId + "\n";
        for (const auto& m : members)
            out += "    " + std::to_string(m.userId) + " " + m.publicId + " " + m.name + " " + m.imageUrl + " "
                + std::to_string(m.membership.status) + "@" + std::to_string(m.membership.statusAt) + " "
                + seen(m.lastSeen) + "\n";
    }
    return out;
}

TEST_P(StorageBackendTest, OneReadOfAUsersTeamsAgreesWithTheCallsItStandsFor)
{
    auto& s = *m_storage;
    UserRecord a, b;
    TeamRecord ofB, ofA;
    s.transact([&] {
        a = s.insertUser("digest-a", randomToken(30), "A", "img:a", 1);
        b = s.insertUser("digest-b", randomToken(30), "B", "img:b", 1);
        s.insertUser("digest-lonely", randomToken(30), "Lonely", "", 1);
        ofB = s.insertTeam(randomToken(30), "B's", b.id, 1);
        s.addMember(ofB.id, b.id, 1);
        ofA = s.insertTeam(randomToken(30), "A's", a.id, 2);
        s.addMember(ofA.id, a.id, 2);
        s.addMember(ofA.id, b.id, 3);
        s.addMember(ofB.id, a.id, 4); // A joins B's team after founding its own
        s.setStatus(ofB.id, a.id, 11, 500);
        // A team whose owner is not among its members, as only a database changed by other
        // means has it.
        auto d = s.insertUser("digest-d", randomToken(30), "D", "", 1);
        auto ownerAway = s.insertTeam(randomToken(30), "Owner away", b.id, 5);
        s.addMember(ownerAway.id, d.id, 5);
    });
    s.transact([&] { s.setLastSeen(b.id, 777); });
    s.transact([&] {
        s.setLastSeen(a.id, 900); // not committed yet, and read back all the same
        auto one = s.userWithTeamsByDigest("digest-a");
        EXPECT_EQ(describe(one), describe(s.Storage::userWithTeamsByDigest("digest-a")));
        ASSERT_TRUE(one);
        EXPECT_EQ(one->user.lastSeen, 900);
        ASSERT_EQ(one->teams.size(), 2u);
        EXPECT_EQ(one->teams[0].team.id, ofA.id);
        EXPECT_EQ(one->teams[1].team.ownerPublicId, b.publicId);
        ASSERT_EQ(one->teams[1].members.size(), 2u);
        EXPECT_EQ(one->teams[1].members[0].lastSeen, 777);
        EXPECT_EQ(one->teams[1].members[1].lastSeen, 900);
        EXPECT_EQ(one->teams[1].members[1].membership.status, 11);
        EXPECT_EQ(describe(s.userWithTeamsByDigest("digest-b")),
                  describe(s.Storage::userWithTeamsByDigest("digest-b")));
        auto d = s.userWithTeamsByDigest("digest-d");
        EXPECT_EQ(describe(d), describe(s.Storage::userWithTeamsByDigest("digest-d")));
        ASSERT_TRUE(d && d->teams.size() == 1u);
        EXPECT_EQ(d->teams[0].team.ownerPublicId, b.publicId);
        auto lonely = s.userWithTeamsByDigest("digest-lonely");
        ASSERT_TRUE(lonely);
        EXPECT_EQ(lonely->user.name, "Lonely");
        EXPECT_TRUE(lonely->teams.empty());
        EXPECT_FALSE(s.userWithTeamsByDigest("digest-none"));
    });
}

// Units that fail at their first statement, and units that only note last-seen times,
// leave a storage (and on PostgreSQL its pooled connection) ready for the next unit.
TEST_P(StorageBackendTest, UnitsFailingAtTheStartOrRunningNoStatementLeaveTheStorageReady)
{
    auto fresh = open();
    auto& s = *fresh;
    UserRecord a, b;
    s.transact([&] {
        a = s.insertUser("digest-a", "public-a", "A", "", 1);
        b = s.insertUser("digest-b", "public-b", "B", "", 1);
    });
    for (int round = 0; round < 3; ++round) {
        EXPECT_THROW(s.transact([&] { s.insertUser("digest-a", "public-x", "dup", "", 2); }), std::exception);
        s.transact([&] {
            s.setLastSeen(a.id, 10 + round);
            s.setLastSeen(b.id, 20 + round);
        });
        s.transact([&] {
            EXPECT_EQ(s.userByDigest("digest-a")->lastSeen, 10 + round);
            EXPECT_EQ(s.userByDigest("digest-b")->lastSeen, 20 + round);
            EXPECT_FALSE(s.userByDigest("digest-x"));
        });
    }
}

// A sync takes a sent status only for the caller's own teams, only a code a client may
// set, and only when it is newer than the stored one; the answer shows what was taken.
TEST_P(StorageBackendTest, SyncTakesNewerStatusesOfTheCallersTeamsAndAnswersThem)
{
    Millis clock = 1'800'000'000'000;
    ServiceSettings settings;
    settings.clock = [&] { return clock; };
    TeamService service(*m_storage, settings);
    const std::string caller = "caller-" + randomToken(40);
    const std::string mate = "mate-" + randomToken(40);
    const std::string silent = "silent-" + randomToken(40);
    const std::string outsider = "outsider-" + randomToken(40);
    for (const auto& id : { caller, mate, silent, outsider })
        service.createUser(id, id.substr(0, id.find('-')), "");
    auto shared = service.createTeam(caller, "Shared").teamHash;
    auto own = service.createTeam(caller, "Own").teamHash;
    auto foreign = service.createTeam(outsider, "Foreign").teamHash;
    service.joinTeam(mate, shared);
    service.joinTeam(silent, shared); // never seen: shows NoConnection
    service.setStatus(mate, shared, toInt(StatusCode::Busy));
    service.setStatus(caller, own, toInt(StatusCode::Working));
    clock += 60'000;

    auto boards = service.sync(caller,
                               {
                                   { shared, toInt(StatusCode::Overtime), 0 }, // server-only code
                                   { shared, toInt(StatusCode::Pause), 10 }, // newer than none
                                   { own, toInt(StatusCode::Off), 120 }, // older than Working
                                   { foreign, toInt(StatusCode::Busy), 0 },
                                   { "no-such-team", toInt(StatusCode::Busy), 0 },
                               });
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0].team.teamHash, shared);
    EXPECT_EQ(boards[0].team.ownerHash, caller);
    std::vector<std::pair<std::string, int>> shownShared, shownOwn;
    for (const auto& m : boards[0].members)
        shownShared.emplace_back(m.hash == caller ? "caller" : m.name, m.status);
    for (const auto& m : boards[1].members)
        shownOwn.emplace_back(m.hash == caller ? "caller" : m.name, m.status);
    using Shown = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(shownShared,
              (Shown { { "caller", toInt(StatusCode::Pause) },
                       { "mate", toInt(StatusCode::Busy) },
                       { "silent", toInt(StatusCode::NoConnection) } }));
    EXPECT_EQ(shownOwn, (Shown { { "caller", toInt(StatusCode::Working) } }));

    // What was taken is stored: the teammate sees it, and the caller as seen.
    auto mates = service.sync(mate, {});
    ASSERT_EQ(mates.size(), 1u);
    ASSERT_EQ(mates[0].members.size(), 3u);
    EXPECT_EQ(mates[0].members[0].status, toInt(StatusCode::Pause));
    EXPECT_EQ(service.sync(outsider, {})[0].members[0].status, toInt(StatusCode::None));
    EXPECT_THROW(service.sync("unknown-" + randomToken(40), {}), ServiceError);
}

// A sync's work does not grow with its status map: keys naming none of the caller's teams cost
// no statement, whatever they hold, and a map larger than any board sends is refused before
// any storage work.
TEST_P(StorageBackendTest, ASyncMakesAFixedNumberOfStatementsWhateverItsStatusMapHolds)
{
    Millis clock = 1'800'000'000'000;
    ServiceSettings settings;
    settings.clock = [&] { return clock; };
    TeamService service(*m_storage, settings);
    TeamEndpoints api(service);
    const std::string caller = "caller-" + randomToken(40);
    service.createUser(caller, "Caller", "");
    std::vector<std::string> teams;
    for (int i = 0; i < TeamService::kMaxTeamsPerUser; ++i)
        teams.push_back(service.createTeam(caller, "T").teamHash);
    // Every team of the caller's takes a new status, the most a sync writes; the rest of the
    // map is made-up keys, one of them a text PostgreSQL could not even hold.
    auto syncWith = [&](StatusCode status, std::size_t entries) {
        json map = json::object();
        for (const auto& team : teams)
            map[team] = { { "status", toInt(status) }, { "ago", 0 } };
        map[std::string("a\0b", 3)] = { { "status", toInt(status) }, { "ago", 0 } };
        while (map.size() < entries)
            map["made-up-" + randomToken(30)] = { { "status", toInt(status) }, { "ago", 0 } };
        clock += 1000;
        const long long before = m_storage->statementCount();
        const int answer = api.sync(caller, json { { "status_map", map.dump() } }.dump()).status;
        return std::pair { answer, m_storage->statementCount() - before };
    };
    const auto [fewAnswer, few] = syncWith(StatusCode::Working, teams.size() + 1);
    const auto [fullAnswer, full] = syncWith(StatusCode::Pause, TeamService::kMaxSentStatuses);
    EXPECT_EQ(fewAnswer, 200);
    EXPECT_EQ(fullAnswer, 200);
    EXPECT_EQ(full, few);
    // The board read (two statements at most), one write per team, and all of it twice at
    // most: a unit that begins as a read is let go at its first write and runs again.
    EXPECT_LE(full, 2 * (2 + TeamService::kMaxTeamsPerUser));
    for (const auto& board : service.sync(caller, {}))
        EXPECT_EQ(board.members.at(0).status, toInt(StatusCode::Pause)) << board.team.teamHash;

    const auto [overAnswer, over] = syncWith(StatusCode::Busy, TeamService::kMaxSentStatuses + 1);
    EXPECT_EQ(overAnswer, 400);
    EXPECT_EQ(over, 0);
}

// A team holds its owner and at most 99 more; a member already in joins again as before, and a
// place freed is taken again.
TEST_P(StorageBackendTest, ATeamTakesMembersUpToItsCapAndRefusesMoreWithAConflict)
{
    TeamService service(*m_storage, ServiceSettings {});
    TeamEndpoints api(service);
    const std::string owner = "owner-" + randomToken(40);
    service.createUser(owner, "Owner", "");
    const auto team = service.createTeam(owner, "Full").teamHash;
    std::vector<std::string> members;
    for (int i = 1; i < TeamService::kMaxMembersPerTeam; ++i) {
        members.push_back("member-" + std::to_string(i) + "-" + randomToken(40));
        service.createUser(members.back(), "M", "");
        ASSERT_EQ(api.joinTeam(members.back(), team, "null").status, 200) << i;
    }
    const std::string late = "late-" + randomToken(40);
    service.createUser(late, "Late", "");
    auto refused = api.joinTeam(late, team, "null");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body["error"], "a team has at most 100 members");
    EXPECT_EQ(api.joinTeam(members.front(), team, "null").status, 200);
    EXPECT_EQ(service.sync(owner, {}).at(0).members.size(), std::size_t(TeamService::kMaxMembersPerTeam));

    ASSERT_EQ(api.leaveTeam(members.back(), team, "null").status, 200);
    EXPECT_EQ(api.joinTeam(late, team, "null").status, 200);
    EXPECT_EQ(api.joinTeam(members.back(), team, "null").status, 409);
}

// A user at 4 teams sends 50 create and join requests at once, through two storages on the
// same data (two processes' worth): exactly one of them gets the fifth team, every round.
TEST_P(StorageBackendTest, TeamLimitHoldsUnderConcurrentRequestsThroughTwoStorages)
{
    constexpr int kRounds = 100;
    constexpr int kRequests = 50;
    // The team limit is what is checked here, not the deadlines: both storages wait.
    auto first = openPatient();
    auto second = openPatient();
    ServiceSettings settings;
    TeamService serviceOne(*first, settings);
    TeamService serviceTwo(*second, settings);
    TeamEndpoints one(serviceOne);
    TeamEndpoints two(serviceTwo);
    const std::string ownerIdentity = "owner-" + randomToken(40);
    ASSERT_EQ(one.createUser(ownerIdentity, R"({"name":"O","image_url":""})").status, 201);
    for (int round = 0; round < kRounds; ++round) {
        const std::string identity = "racer-" + std::to_string(round) + "-" + randomToken(40);
        ASSERT_EQ(one.createUser(identity, R"({"name":"R","image_url":""})").status, 201);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(two.createTeam(identity, R"({"name":"mine"})").status, 201);
        std::vector<std::string> joinable;
        for (int i = 0; i < 3; ++i)
            joinable.push_back(one.createTeam(ownerIdentity, R"({"name":"open"})").body["teamHash"].get<std::string>());
        // The owner stays at its limit's edge by deleting the teams again after the round.
        std::atomic<int> successes { 0 };
        std::atomic<int> refusals { 0 };
        std::barrier start(kRequests);
        std::vector<std::thread> threads;
        for (int i = 0; i < kRequests; ++i) {
            threads.emplace_back([&, i] {
                TeamEndpoints& api = i % 2 ? one : two;
                start.arrive_and_wait();
                try {
                    Reply reply = i % 3 == 0 ? api.createTeam(identity, R"({"name":"extra"})")
                                             : api.joinTeam(identity, joinable[i % joinable.size()], "null");
                    if (reply.status == 200 || reply.status == 201)
                        successes++;
                    else if (reply.status == 409)
                        refusals++;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            });
        }
        for (auto& t : threads)
            t.join();
        int teams = 0;
        first->transact([&] { teams = first->teamCountOf(first->userByDigest(sha256Hex(identity))->id); });
        ASSERT_EQ(teams, 5) << "round " << round;
        // Joining the same team again answers 200, so several joins of one team may succeed.
        ASSERT_EQ(successes + refusals, kRequests) << "round " << round;
        for (const auto& hash : joinable)
            ASSERT_EQ(one.deleteTeam(ownerIdentity, hash, "null").status, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageBackendTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// What only PostgreSQL needs: processes starting together, a restarted database, texts it
// cannot hold.
class PostgresStorageTest : public PostgresFixture { };

TEST_F(PostgresStorageTest, ServersStartingTogetherMigrateOnce)
{
    std::vector<std::unique_ptr<PostgresStorage>> storages(4);
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (auto& slot : storages)
        threads.emplace_back([&] {
            try {
                slot = std::make_unique<PostgresStorage>(m_db);
            } catch (const std::exception& e) {
                failures++;
                ADD_FAILURE() << e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_EQ(failures, 0);
    for (auto& storage : storages)
        EXPECT_EQ(storage->schemaVersion(), 1);
}

TEST_F(PostgresStorageTest, ServesAgainAfterTheDatabaseRestarts)
{
    PostgresStorage storage(m_db);
    TeamService service(storage, ServiceSettings {});
    TeamEndpoints api(service);
    const std::string identity = "restart-" + randomToken(40);
    ASSERT_EQ(api.createUser(identity, R"({"name":"Before","image_url":""})").status, 201);
    m_cluster->stop();
    EXPECT_THROW(api.getUser(identity), std::exception); // database down: the request fails
    m_cluster->start();
    // The pool's connections died with the old server; the next request opens new ones.
    auto reply = api.getUser(identity);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["name"], "Before");
    EXPECT_GT(storage.retries(), 0);
}

TEST_F(PostgresStorageTest, TextsWithNulOrNotUtf8AreRefusedAsBadInput)
{
    PostgresStorage storage(m_db);
    TeamService service(storage, ServiceSettings {});
    TeamEndpoints api(service);
    const std::string identity = "nul-" + randomToken(40);
    auto reply = api.createUser(identity, R"({"name":"a\u0000b","image_url":""})");
    EXPECT_EQ(reply.status, 400) << reply.body.dump();
    EXPECT_EQ(api.getUser(identity).status, 404);
    // A name is refused for its control character before it gets here; a team hash from the
    // path reaches the database as sent, and its refusal answers as bad input.
    ASSERT_EQ(api.createUser(identity, R"({"name":"ab","image_url":""})").status, 201);
    auto joined = api.joinTeam(identity, std::string("a\0b", 3), "null");
    EXPECT_EQ(joined.status, 400);
    EXPECT_EQ(joined.body, (nlohmann::ordered_json { { "error", "texts must not contain U+0000" } }));
    // A sync's status map names teams too, but one that is none of the caller's is dropped
    // unread, whatever it holds.
    json statusMap { { std::string("a\0b", 3), { { "status", 1 }, { "ago", 0 } } } };
    auto synced = api.sync(identity, json { { "status_map", statusMap.dump() } }.dump());
    EXPECT_EQ(synced.status, 200);
    // Bytes that are not UTF-8 reach it from the path too, and are refused the same way
    // rather than failing the statement.
    const auto team = api.createTeam(identity, R"({"name":"T"})").body["teamHash"].get<std::string>();
    const nlohmann::ordered_json notUtf8 { { "error", "texts must be UTF-8" } };
    for (const std::string bad : { "\xC0\xAF", "\xFF\xFE", "a\xE2\x82" }) {
        auto join = api.joinTeam(identity, bad, "null");
        EXPECT_EQ(join.status, 400) << join.body.dump();
        EXPECT_EQ(join.body, notUtf8);
        auto removed = api.removeMember(identity, team, bad, true, "null");
        EXPECT_EQ(removed.status, 400) << removed.body.dump();
        EXPECT_EQ(removed.body, notUtf8);
    }
}

// A refused text ends no unit: what the work does after catching the refusal still commits
// or rolls back as one.
TEST_F(PostgresStorageTest, WorkGoingOnAfterARefusedTextStaysInItsUnit)
{
    PostgresStorage storage(m_db);
    EXPECT_THROW(storage.transact([&] {
        EXPECT_THROW(storage.userByDigest(std::string("a\0b", 3)), StorageError);
        storage.insertUser("digest-undone", "public-undone", "Undone", "", 1);
        throw ServiceError(ServiceError::Kind::Conflict, "refused");
    }),
                 ServiceError);
    storage.transact([&] { EXPECT_FALSE(storage.userByDigest("digest-undone")); });
}

// The last-seen time of a user as another process reads it from the database.
std::optional<Millis> storedLastSeen(Storage& other, const std::string& digest)
{
    std::optional<Millis> seen;
    other.transact([&] { seen = other.userByDigest(digest)->lastSeen; });
    return seen;
}

TEST_F(PostgresStorageTest, LastSeenTimesAreReadAtOnceWrittenWithinASecondAndAtCloseNeverBackwards)
{
    auto storage = std::make_unique<PostgresStorage>(m_db);
    PostgresStorage other(m_db);
    UserRecord user;
    storage->transact([&] { user = storage->insertUser("digest-seen", "public-seen", "Seen", "", 1); });
    storage->transact([&] { storage->setLastSeen(user.id, 1'000); });
    // This storage reads its own time at once, whatever the database holds yet.
    storage->transact([&] { EXPECT_EQ(storage->userByDigest("digest-seen")->lastSeen, 1'000); });
    // The flusher writes it for the other within about a second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (storedLastSeen(other, "digest-seen") != 1'000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(storedLastSeen(other, "digest-seen"), 1'000);

    // A later time from the other process wins over an earlier one written after it.
    other.transact([&] { other.setLastSeen(user.id, 5'000); });
    ASSERT_TRUE(other.flushLastSeen());
    storage->transact([&] { storage->setLastSeen(user.id, 3'000); });
    ASSERT_TRUE(storage->flushLastSeen());
    EXPECT_EQ(storedLastSeen(other, "digest-seen"), 5'000);
    storage->transact([&] { EXPECT_EQ(storage->userByDigest("digest-seen")->lastSeen, 5'000); });

    // Closing writes what is left, without waiting for the flusher.
    storage->transact([&] { storage->setLastSeen(user.id, 9'000); });
    storage.reset();
    EXPECT_EQ(storedLastSeen(other, "digest-seen"), 9'000);
}

TEST_F(PostgresStorageTest, LastSeenTimesAFlushCouldNotWriteWaitForTheNext)
{
    PostgresStorage storage(m_db);
    UserRecord user;
    storage.transact([&] { user = storage.insertUser("digest-kept", "public-kept", "Kept", "", 1); });
    storage.transact([&] { storage.setLastSeen(user.id, 7'000); });
    m_cluster->stop();
    EXPECT_FALSE(storage.flushLastSeen());
    m_cluster->start();
    // The time was kept, read from memory meanwhile, and written by the next flush.
    storage.transact([&] { EXPECT_EQ(storage.userByDigest("digest-kept")->lastSeen, 7'000); });
    EXPECT_TRUE(storage.flushLastSeen());
    PostgresStorage other(m_db);
    EXPECT_EQ(storedLastSeen(other, "digest-kept"), 7'000);
}

// A unit that reads once runs without a transaction; one that goes on to write, or to read
// again, runs again from the start inside one, even when its work swallowed the exception
// that said so, and what it wrote is committed when transact() returns.
TEST_F(PostgresStorageTest, UnitsThatWriteOrReadTwiceRunAgainAsATransaction)
{
    PostgresStorage storage(m_db);
    PostgresStorage other(m_db);
    UserRecord user;
    storage.transact([&] { user = storage.insertUser("digest-unit", "public-unit", "Unit", "", 1); });

    struct Case {
        const char* name;
        std::function<void()> work;
        int runs;
        bool single;
    };
    const Case cases[] = {
        { "one read", [&] { storage.userByDigest("digest-unit"); }, 1, true },
        { "one read and a last-seen time",
          [&] {
              storage.userByDigest("digest-unit");
              storage.setLastSeen(user.id, 2'000);
          },
          1, true },
        { "read then write",
          [&] {
              auto found = storage.userByDigest("digest-unit");
              storage.setTelegramId(found->id, "from-read-then-write");
          },
          2, false },
        { "read twice",
          [&] {
              storage.userByDigest("digest-unit");
              storage.userByPublicId("public-unit");
          },
          2, false },
        { "write swallowing the exception",
          [&] {
              auto found = storage.userByDigest("digest-unit");
              try {
                  storage.setTelegramId(found->id, "from-swallowed");
              } catch (...) { }
          },
          2, false },
    };
    for (const auto& c : cases) {
        int runs = 0;
        const long long singleBefore = storage.singleStatementUnits();
        storage.transact([&] {
            ++runs;
            c.work();
        });
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_EQ(storage.singleStatementUnits() - singleBefore, c.single ? 1 : 0) << c.name;
    }
    std::string telegramId;
    other.transact([&] { telegramId = other.userByDigest("digest-unit")->telegramId; });
    EXPECT_EQ(telegramId, "from-swallowed");
    storage.transact([&] { EXPECT_EQ(storage.userByDigest("digest-unit")->lastSeen, 2'000); });
}

// A board's heartbeat sync is one statement without a transaction; a sync that takes a
// status runs as a transaction, committed before it answers.
TEST_F(PostgresStorageTest, HeartbeatSyncIsOneStatementAndATakenStatusIsCommittedFirst)
{
    Millis clock = 1'800'000'000'000;
    ServiceSettings settings;
    settings.clock = [&] { return clock; };
    PostgresStorage storage(m_db);
    PostgresStorage other(m_db);
    TeamService service(storage, settings);
    TeamService otherService(other, settings);
    const std::string caller = "caller-" + randomToken(40);
    const std::string mate = "mate-" + randomToken(40);
    service.createUser(caller, "caller", "");
    service.createUser(mate, "mate", "");
    auto hash = service.createTeam(caller, "Team").teamHash;
    service.joinTeam(mate, hash);
    clock += 1'000;

    long long single = storage.singleStatementUnits();
    auto taken = service.sync(caller, { { hash, toInt(StatusCode::Working), 0 } });
    EXPECT_EQ(storage.singleStatementUnits(), single);
    ASSERT_EQ(taken.at(0).members.at(0).status, toInt(StatusCode::Working));
    // Committed: another process reads it at once (its membership, not its last-seen time).
    other.transact([&] {
        auto members = other.membersOf(other.teamByHash(hash)->id);
        EXPECT_EQ(members.at(0).membership.status, toInt(StatusCode::Working));
    });

    clock += 1'000;
    single = storage.singleStatementUnits();
    auto heartbeat = service.sync(caller, { { hash, toInt(StatusCode::Working), 0 } });
    EXPECT_EQ(storage.singleStatementUnits(), single + 1);
    ASSERT_EQ(heartbeat.size(), 1u);
    ASSERT_EQ(heartbeat[0].members.size(), 2u);
    EXPECT_EQ(heartbeat[0].members[0].status, toInt(StatusCode::Working));
    EXPECT_EQ(heartbeat[0].members[1].status, toInt(StatusCode::NoConnection)); // mate never seen
    // The mate's heartbeat is seen by this server at once, by the other within a second.
    service.sync(mate, {});
    EXPECT_EQ(service.sync(caller, {})[0].members[1].status, toInt(StatusCode::None));
    ASSERT_TRUE(storage.flushLastSeen());
    EXPECT_EQ(otherService.sync(caller, {})[0].members[1].status, toInt(StatusCode::None));
}

TEST(PostgresStorageUriTest, DatabaseUrisAreToldFromFilesAndPasswordsHidden)
{
    EXPECT_TRUE(PostgresStorage::isDatabaseUri("postgresql://u@h/db"));
    EXPECT_TRUE(PostgresStorage::isDatabaseUri("postgres://h/db"));
    EXPECT_FALSE(PostgresStorage::isDatabaseUri("/var/lib/benchly/benchly.sqlite"));
    EXPECT_FALSE(PostgresStorage::isDatabaseUri("postgresql.sqlite"));
    EXPECT_EQ(PostgresStorage::redactedUri("postgresql://u:secret@h:5432/db"), "postgresql://u:***@h:5432/db");
    EXPECT_EQ(PostgresStorage::redactedUri("postgres://h/db?user=u&password=secret&sslmode=require"),
              "postgres://h/db?user=u&password=***&sslmode=require");
    EXPECT_EQ(PostgresStorage::redactedUri("postgresql://u@h/db"), "postgresql://u@h/db");
}

} // namespace
