/*
 * Checks how the client's team collection merges the server's sync answer, rejects bad answers and
 * keeps its text form in the settings file. A test scripts the HTTP answer, runs a sync to its end
 * and then reads the singleton behind core(): the map, the two counters and the stored text.
 * Singleton, settings file and manual clock are shared state, so the answer is set before the sync
 * and the stored text before the instance is reset. The expectations assume that a test starts
 * without teams.
 */
#include "ProtocolFixture.h"

#include "core/Api/Api.h"
#include "core/Exceptions/JsonFormatException.h"
#include "core/async/BlockingWait.h"
#include "support/ManualClock.h"

#include <QSettings>
#include <QTcpServer>

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* otherOwner = "SomeoneElse0123456789abcdefghi";

// Takes the hash first, whereas Team's own order is name, hash, owner. All three are strings, so a
// swapped pair would still compile.
Team team(const QString& hash, const QString& name = QStringLiteral("Crew"),
          const QString& owner = QString::fromLatin1(otherOwner))
{
    return Team { name, hash, owner };
}

Json member(const std::string& hash, int status, const std::string& name = "")
{
    return Json { { "name", name }, { "imageUrl", "" }, { "hash", hash }, { "status", status } };
}

Json element(const std::string& hash, const std::string& name, Json list)
{
    return Json { { "team", { { "name", name }, { "teamHash", hash }, { "ownerHash", otherOwner } } },
                  { "list", std::move(list) } };
}

QStringList hashesOf(const QList<User>& users)
{
    QStringList out;
    for (const User& u : users)
        out << u.hash;
    return out;
}

// Needs a map whose iteration yields key and value pairs. The keys are compared as lists, so the
// tests also pin the order of insertion: { "T1", "Gone" } would fail on a map sorted by key.
template <typename Map> QStringList keysOf(const Map& map)
{
    QStringList out;
    for (const auto& [key, value] : map)
        out << key;
    return out;
}

} // namespace

class TeamCollection : public ProtocolTest {
protected:
    // Looked up on each call and not kept in a member, because resetInstance() replaces the object
    // that instance() returns.
    TeamDataCore& core() { return TeamDataCore::instance(); }

    // The "teamCollection" text as a new process would read it from the file.
    QString storedCollection()
    {
        QSettings file(SettingsApp::filePath(), QSettings::IniFormat);
        return file.value(QStringLiteral("teamCollection")).toString();
    }

    // Forces the sync, so the ten-second hold-back cannot swallow it, and waits for its end, so
    // the expectations that follow see the merged state.
    void syncWith(const Json& answer, bool reportOwnStatus = false)
    {
        answerWith(200, answer.dump());
        blockingWait(core().sync(true, reportOwnStatus));
    }

    ManualClock clock { QDateTime(QDate(2026, 3, 2), QTime(8, 30)) };
};

// T1 arrives as u1, me, u2 and ends up as me, u1, u2: the own entry moves to index 0 and the
// others keep their order. T2 does not list the user, so a default User fills index 0. That slot
// counts as a member: the lists have 3 and 2 entries, and maxUserCount is the larger.
TEST_F(TeamCollection, MergesTheAnswerWithTheOwnEntryFirst)
{
    const std::string me = myHash;
    syncWith(Json::array({
        element("T1", "One", Json::array({ member("u1", 1), member(me, 2, "Me"), member("u2", 3) })),
        element("T2", "Two", Json::array({ member("u3", 11) })),
    }));
    EXPECT_EQ(keysOf(*core().teams), (QStringList { "T1", "T2" }));
    const auto t1 = core().teams->value(QStringLiteral("T1"));
    const auto t2 = core().teams->value(QStringLiteral("T2"));
    EXPECT_EQ(hashesOf(t1->userCollection), (QStringList { QString::fromLatin1(myHash), "u1", "u2" }));
    EXPECT_EQ(t1->userCollection[0].name, QStringLiteral("Me"));
    EXPECT_EQ(t1->userCollection[0].status, benchly::StatusCode::Pause);
    EXPECT_EQ(hashesOf(t2->userCollection), (QStringList { "", "u3" }));
    EXPECT_EQ(t2->userCollection[0], User {});
    EXPECT_EQ(core().teamCount, 2);
    EXPECT_EQ(core().maxUserCount, 3);
    // New teams were stored as they arrived, before their members were filled in.
    const Json stored = Json::parse(storedCollection().toStdString());
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored["T2"]["userCollection"], Json::array());
}

// The server decides which teams exist, the local record what a known team is called and which
// status was chosen. T1 keeps its record though the answer names it differently, and Gone
// disappears.
TEST_F(TeamCollection, KnownTeamsKeepTheirLocalRecordAndTeamsNoLongerListedDrop)
{
    core().addTeam(team(QStringLiteral("T1"), QStringLiteral("Local name")));
    core().addTeam(team(QStringLiteral("Gone")));
    core().setMyStatusToTeam(QStringLiteral("T1"), benchly::StatusCode::Pause);
    const auto record = core().teams->value(QStringLiteral("T1"));
    const auto previousMap = core().teams;

    syncWith(Json::array({ element("T1", "Server name", Json::array({ member("u1", 1) })) }));

    EXPECT_EQ(keysOf(*core().teams), QStringList { "T1" });
    EXPECT_EQ(core().teams->value(QStringLiteral("T1")), record); // the same record object
    EXPECT_EQ(record->team.name, QStringLiteral("Local name"));
    EXPECT_EQ(record->myStatus, benchly::StatusCode::Pause);
    EXPECT_EQ(hashesOf(record->userCollection), (QStringList { "", "u1" }));
    EXPECT_EQ(keysOf(*previousMap), (QStringList { "T1", "Gone" })); // holders of the old map keep it
    EXPECT_EQ(core().teamCount, 1);
    EXPECT_EQ(core().maxUserCount, 2);
}

TEST_F(TeamCollection, EmptyAnswerEmptiesTheCollection)
{
    core().addTeam(team(QStringLiteral("T1")));
    syncWith(Json::array());
    EXPECT_TRUE(core().teams->isEmpty());
    EXPECT_EQ(core().teamCount, 0);
    EXPECT_EQ(core().maxUserCount, 0);
}

// The signal is expected only where server and local status differ. T1 is Pause locally and 1 on
// the server, so it is reported with the server's value; T2 is Off on both sides (3) and stays
// silent.
TEST_F(TeamCollection, AnotherStatusOfTheUserOnTheServerIsBroadcast)
{
    const std::string me = myHash;
    core().addTeam(team(QStringLiteral("T1")));
    core().addTeam(team(QStringLiteral("T2")));
    core().setMyStatusToTeam(QStringLiteral("T1"), benchly::StatusCode::Pause);
    core().setMyStatusToTeam(QStringLiteral("T2"), benchly::StatusCode::Off);
    std::vector<std::pair<int, QString>> seen;
    // Declared after seen, so it is destroyed first; that ends the connection before the vector
    // the lambda refers to goes away.
    QObject listener;
    QObject::connect(&core(), &TeamDataCore::ownStatusReported, &listener, [&](const TimerChangedArgs& args) {
        // Delivered while the answer is merged: the record already holds the own entry.
        const auto record = core().teams->value(*args.teamHash);
        EXPECT_EQ(record->userCollection.value(0).status, args.status);
        seen.emplace_back(benchly::toInt(args.status), args.teamHash.value_or(QStringLiteral("none")));
    });
    const Json answer = Json::array({
        element("T1", "", Json::array({ member(me, 1) })),
        element("T2", "", Json::array({ member(me, 3) })),
    });
    syncWith(answer, true);
    EXPECT_EQ(seen, (std::vector<std::pair<int, QString>> { { 1, QStringLiteral("T1") } }));

    seen.clear();
    syncWith(answer); // not asked to report: nothing is reported and nothing fails
    EXPECT_TRUE(seen.empty());
}

// The first sync goes out. At 9,999 ms an unforced one is held back, so the count stays at 1,
// while a forced one makes it 2. Exactly 10,000 ms after that an unforced sync goes out again.
// Once the clock jumps back an hour the elapsed time is negative, which must not count as too
// recent.
TEST_F(TeamCollection, UnforcedSyncsAreHeldBackForTenSeconds)
{
    answerWith(200, "[]");
    blockingWait(core().sync(false));
    clock.advanceMs(9'999);
    blockingWait(core().sync(false));
    EXPECT_EQ(server.requests().size(), 1u);
    blockingWait(core().sync(true));
    EXPECT_EQ(server.requests().size(), 2u);
    clock.advanceMs(10'000);
    blockingWait(core().sync(false));
    EXPECT_EQ(server.requests().size(), 3u);
    // A clock set back does not stop synchronisation.
    clock.setNow(clock.now().addSecs(-3600));
    blockingWait(core().sync(false));
    EXPECT_EQ(server.requests().size(), 4u);
}

// The text from toJson() includes the members, so comparing it with before catches a partly merged
// list as well as a lost team. The three cases with an HTTP answer leave isConnected true; the
// failed connection clears it.
TEST_F(TeamCollection, RequestFailuresLeaveTheCollectionAsItWas)
{
    const std::string me = myHash;
    syncWith(Json::array({ element("T1", "", Json::array({ member(me, 1), member("u1", 1) })) }));
    const QString before = core().toJson();

    struct Case {
        const char* name;
        int status;
        const char* body;
        bool connectedAfter;
    } cases[] = {
        { "server error", 503, "maintenance", true },
        { "refused answer", 401, "{}", true },
        { "not JSON", 200, "<html>", true },
        { "no server", 0, "", false },
    };
    // Listening for a moment makes the system hand out a free port; once it is closed nothing
    // accepts there, and a connection attempt fails.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core().isConnected = true;
        answerWith(c.status, c.body);
        Api::setServerHost(c.status == 0 ? nobody : server.hostAndPort());
        const auto failure = blockingWait(core().syncReportingFailure(true));
        EXPECT_TRUE(failure.has_value());
        EXPECT_EQ(core().toJson(), before);
        EXPECT_EQ(core().teamCount, 1);
        EXPECT_EQ(core().maxUserCount, 2);
        EXPECT_EQ(core().isConnected, c.connectedAfter);
    }
}

// These answers parse as JSON but have the wrong structure, and sync() throws for them. Where a
// good T9 comes before a faulty element, T9 must not get into the map or the file either: an
// answer is taken as a whole or not at all.
TEST_F(TeamCollection, AnswerOfTheWrongShapeReachesTheCallerAndChangesNothing)
{
    core().addTeam(team(QStringLiteral("T1")));
    const QString before = core().toJson();
    const Json cases[] = {
        Json::object(),
        Json::array({ Json { { "list", Json::array() } } }),
        Json::array({ Json { { "team", { { "name", "x" }, { "teamHash", 5 }, { "ownerHash", "o" } } },
                             { "list", Json::array() } } }),
        Json::array(
            { element("T9", "", Json::array()), Json { { "team", Json::array() }, { "list", Json::array() } } }),
        Json::array(
            { element("T9", "", Json::array()), element("T8", "", Json::array({ Json { { "name", "no hash" } } })) }),
        Json::array({ element("T9", "", Json::object()) }),
    };
    for (const Json& answer : cases) {
        SCOPED_TRACE(answer.dump());
        answerWith(200, answer.dump());
        EXPECT_THROW(blockingWait(core().sync(true)), JsonFormatException);
        EXPECT_EQ(core().toJson(), before);
        EXPECT_EQ(storedCollection(), before);
    }
}

TEST_F(TeamCollection, AddRemoveAndClearKeepTheCountsAndTheStore)
{
    core().addTeam(team(QStringLiteral("T1"), QStringLiteral("First")));
    core().addTeam(team(QStringLiteral("T2")));
    EXPECT_EQ(core().teamCount, 2);
    const QString stored = storedCollection();
    EXPECT_EQ(stored, core().toJson());

    SettingsApp::setTeamCollection(QStringLiteral("marker")); // shows whether addTeam writes
    core().addTeam(team(QStringLiteral("T1"), QStringLiteral("Other name")));
    EXPECT_EQ(core().teams->value(QStringLiteral("T1"))->team.name, QStringLiteral("First"));
    EXPECT_EQ(storedCollection(), QStringLiteral("marker"));

    // This argument carries the default name "Crew" while the stored team is called "First", so
    // the hash alone selects what is removed. The write that follows replaces the marker with the
    // whole collection.
    core().removeTeam(team(QStringLiteral("T1")));
    EXPECT_EQ(keysOf(*core().teams), QStringList { "T2" });
    EXPECT_EQ(core().teamCount, 1);
    EXPECT_EQ(storedCollection(), core().toJson());

    // A value that a recount could not produce: with no teams left, it shows that clear() empties
    // the map and the store but touches neither counter.
    core().maxUserCount = 7;
    core().clear();
    EXPECT_TRUE(core().teams->isEmpty());
    EXPECT_EQ(core().teamCount, 1);
    EXPECT_EQ(core().maxUserCount, 7);
    EXPECT_EQ(storedCollection(), QStringLiteral("{}"));
}

TEST_F(TeamCollection, PersistentFormRoundTripsThroughTheStore)
{
    core().addTeam(team(QStringLiteral("T2"), QStringLiteral("Second")));
    core().addTeam(team(QStringLiteral("T1"), QStringLiteral("First")));
    core().setMyStatusToTeam(QStringLiteral("T1"), benchly::StatusCode::Sick);
    core().save();
    const QString text = core().toJson();
    const Json json = Json::parse(text.toStdString());
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.begin().key(), "T2"); // collection order
    EXPECT_EQ(json["T1"], core().teams->value(QStringLiteral("T1"))->toJson());

    TeamDataCore::resetInstance();
    EXPECT_EQ(core().toJson(), text);
    EXPECT_EQ(core().teams->value(QStringLiteral("T1"))->myStatus, benchly::StatusCode::Sick);
    EXPECT_EQ(core().teamCount, 1); // counts keep their initial values until a sync
    EXPECT_EQ(core().maxUserCount, 1);
    EXPECT_TRUE(core().isConnected);
}

// Covers text that does not parse, JSON that is no object, and objects whose entries lack the
// fields of a record. The text is stored before the reset because only a new instance loads it.
TEST_F(TeamCollection, StoredTextThatIsNotThePersistentFormStartsEmpty)
{
    for (const char* stored : { "{\"T1\":{}}", "          x", "[1,2,3,4,5,6,7,8,9]", "{\"T1\":{\"team\":{}}}",
                                "not json at all", "{\"a\":1}" }) {
        SCOPED_TRACE(stored);
        SettingsApp::setTeamCollection(QString::fromLatin1(stored));
        TeamDataCore::resetInstance();
        EXPECT_TRUE(core().teams->isEmpty());
    }
}

// A team is created if its owner equals myHash and joined otherwise, even with an owner as short
// as "abc". The views keep the collection's order.
TEST_F(TeamCollection, ViewsSplitTeamsByOwner)
{
    core().addTeam(team(QStringLiteral("Mine"), QStringLiteral("m"), QString::fromLatin1(myHash)));
    core().addTeam(team(QStringLiteral("Theirs")));
    core().addTeam(team(QStringLiteral("Short"), QStringLiteral("s"), QStringLiteral("abc")));
    EXPECT_EQ(keysOf(core().teamCollection()), (QStringList { "Mine", "Theirs", "Short" }));
    EXPECT_EQ(keysOf(core().teamCollectionCreated()), QStringList { "Mine" });
    EXPECT_EQ(keysOf(core().teamCollectionJoined()), (QStringList { "Theirs", "Short" }));
    EXPECT_EQ(core().teamCollection().value(QStringLiteral("Theirs")).ownerHash, QString::fromLatin1(otherOwner));
}

// 90,900 ms give 90: the fraction is cut off, not rounded. T2 never got a status and reports 0,
// yet it has an age as well, counted from when it was added.
TEST_F(TeamCollection, StatusMapCountsWholeSecondsSinceTheStatusWasSet)
{
    core().addTeam(team(QStringLiteral("T1")));
    core().addTeam(team(QStringLiteral("T2")));
    core().setMyStatusToTeam(QStringLiteral("T1"), benchly::StatusCode::Working);
    core().setMyStatusToTeam(QStringLiteral("Unknown"), benchly::StatusCode::Working); // ignored
    clock.advanceMs(90'900);
    EXPECT_EQ(core().getMyStatus2().dump(), R"({"T1":{"status":1,"ago":90},"T2":{"status":0,"ago":90}})");
    EXPECT_EQ(core().teams->size(), 2u);
}
