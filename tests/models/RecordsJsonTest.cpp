/*
 * Checks how team, user and combined team records turn into ordered JSON text and back, how they
 * report bad input, and a few answers they derive from their fields. The round-trip tests compare
 * the dumped text first, which pins the key order, and then parse it again and compare whole
 * records. The failure tests are table driven: a row holds one bad input, and a shared helper
 * checks that the JsonFormatException names the offending key, with its path when the value is
 * nested. Tests that depend on the stored identity or the current time set up TempSettings or
 * ManualClock first, because the records read both from shared state.
 */
#include "support/TempSettings.h"

#include "core/Exceptions/JsonFormatException.h"
#include "support/ManualClock.h"
#include "core/records/SettingsApp.h"
#include "core/records/Team.h"
#include "core/records/TeamComplex.h"
#include "core/records/User.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using Json = nlohmann::ordered_json;

namespace {

// The first ten characters, T123456789, are what the display name test expects to see before the
// dots.
const QString kTeamHash = QStringLiteral("T123456789abcdefghijklmnopqrst"); // 30 characters
// The punctuation holds no quote or backslash, so the hash appears unescaped in JSON and the
// expected text can be built by plain concatenation.
const QString kOwnerHash = QStringLiteral("O!@#%^&*)(-=+_abcdefghijklmnop"); // 30 characters

// Runs read and expects a JsonFormatException naming key (in key() and in the message);
// an empty key means the value itself is not an object.
template <typename Read> void expectFailureNaming(Read read, const std::string& key, const std::string& context)
{
    // Only JsonFormatException is caught here. Another exception type leaves the helper and fails
    // the running test.
    try {
        read();
        // ADD_FAILURE records the failure and lets the caller's loop go on with the next row.
        ADD_FAILURE() << context << ": no failure, expected one naming " << key;
    } catch (const JsonFormatException& e) {
        EXPECT_EQ(e.key(), key) << context;
        // The quotes belong to the search text: a message naming "team.teamHash" does not satisfy
        // a row that expects "team".
        if (!key.empty())
            EXPECT_NE(std::string(e.what()).find("\"" + key + "\""), std::string::npos) << context << ": " << e.what();
    }
}

// Builds a new document on each call, so a caller may damage its copy freely. The two users let a
// test address index 1 and tell it from index 0.
Json validTeamComplexJson()
{
    return Json::parse(R"({
        "team": {"name": "Core", "teamHash": "T123456789abcdefghijklmnopqrst", "ownerHash": "O"},
        "userCollection": [{"name": "", "imageUrl": "", "hash": "", "status": 0},
                           {"name": "Bo", "imageUrl": "u", "hash": "h2", "status": 1}],
        "myStatus": 2,
        "serverStatus": 0,
        "myStatusChangedAt": "2024-03-01T09:15:00.250"
    })");
}

} // namespace

TEST(TeamTest, JsonKeepsKeyOrderAndRoundTrips)
{
    // The name mixes a non-ASCII letter with quotes: the letter must be dumped as it is, the
    // quotes with a backslash.
    const Team team { QStringLiteral("Café \"Core\""), kTeamHash, kOwnerHash };
    const std::string text = team.toJson().dump();
    EXPECT_EQ(text,
              R"({"name":"Café \"Core\"","teamHash":")" + kTeamHash.toStdString() + R"(","ownerHash":")"
                  + kOwnerHash.toStdString() + R"("})");
    EXPECT_EQ(Team::fromJson(Json::parse(text)), team);
}

TEST(TeamTest, FromJsonNamesTheMissingOrMistypedKey)
{
    // A key fails both when it is missing and when its type is wrong. A null team name is an
    // error, unlike a null user name, which reads as empty. The last row is an array, so there is
    // no key to name.
    const struct {
        const char* json;
        const char* key;
    } cases[] = {
        { R"({"teamHash":"t","ownerHash":"o"})", "name" },
        { R"({"name":null,"teamHash":"t","ownerHash":"o"})", "name" },
        { R"({"name":"n","ownerHash":"o"})", "teamHash" },
        { R"({"name":"n","teamHash":5,"ownerHash":"o"})", "teamHash" },
        { R"({"name":"n","teamHash":"t"})", "ownerHash" },
        { R"({"name":"n","teamHash":"t","ownerHash":["o"]})", "ownerHash" },
        { R"(["n","t","o"])", "" },
    };
    for (const auto& c : cases)
        expectFailureNaming([&] { Team::fromJson(Json::parse(c.json)); }, c.key, c.json);
}

TEST(TeamTest, DisplayNameFallsBackToTheStartOfTheHash)
{
    EXPECT_EQ((Team { QStringLiteral("Core"), kTeamHash, {} }).getDisplayName(), QStringLiteral("Core"));
    // Ten characters of the hash plus three dots give the length of 13 checked below. A hash
    // shorter than ten, such as abc, is kept whole and still gets the dots.
    const QString fallback = Team { {}, kTeamHash, {} }.getDisplayName();
    EXPECT_EQ(fallback, QStringLiteral("T123456789..."));
    EXPECT_EQ(fallback.size(), 13);
    EXPECT_EQ((Team { {}, QStringLiteral("abc"), {} }).getDisplayName(), QStringLiteral("abc..."));
}

TEST(TeamTest, OwnershipNeedsAThirtyCharacterHashEqualToMine)
{
    TempSettings settings;
    // Ownership compares the team's ownerHash with this stored identity, so it has to be in place
    // before isCurrentUserOwner is asked.
    ASSERT_TRUE(SettingsApp::setMyHashId(kOwnerHash));
    EXPECT_TRUE((Team { {}, kTeamHash, kOwnerHash }).isCurrentUserOwner());
    // Same length, but the last character p becomes x, so a comparison of only the leading part
    // would wrongly succeed.
    EXPECT_FALSE((Team { {}, kTeamHash, kOwnerHash.left(29) + QLatin1Char('x') }).isCurrentUserOwner());
    EXPECT_FALSE((Team { {}, kTeamHash, QString() }).isCurrentUserOwner());

    // A 29-character stored identity never makes anyone an owner, not even of a team that names it.
    const QString short29 = kOwnerHash.left(29);
    // The short identity is put into the store directly, not through setMyHashId. Identity and
    // owner are then equal, which leaves the length as the only reason for the answer to be false.
    TempSettings shortIdentity({ { QStringLiteral("myHashId"), short29 } });
    EXPECT_FALSE((Team { {}, kTeamHash, short29 }).isCurrentUserOwner());
}

TEST(UserTest, JsonKeepsKeyOrderAndRoundTrips)
{
    const User user { QStringLiteral("Ann"), QStringLiteral("https://x/a.png"), QStringLiteral("h"),
                      benchly::StatusCode::Sick };
    // The status is written as its number, so Sick becomes 31 and not a name.
    const std::string text = user.toJson().dump();
    EXPECT_EQ(text, R"({"name":"Ann","imageUrl":"https://x/a.png","hash":"h","status":31})");
    EXPECT_EQ(User::fromJson(Json::parse(text)), user);
}

TEST(UserTest, OptionalKeysDefaultWhenAbsentOrNull)
{
    // Only the hash is required. Name, image and status fall back to empty, empty and None,
    // whether the key is absent or null.
    EXPECT_EQ(User::fromJson(Json::parse(R"({"hash":"h"})")),
              (User { {}, {}, QStringLiteral("h"), benchly::StatusCode::None }));
    EXPECT_EQ(User::fromJson(Json::parse(R"({"name":null,"imageUrl":null,"hash":"h","status":null})")),
              (User { {}, {}, QStringLiteral("h"), benchly::StatusCode::None }));
}

TEST(UserTest, FromJsonNamesTheMissingOrMistypedKey)
{
    // A status must be a whole JSON number: text, a fraction and a boolean are refused. 4294967297
    // is 2 to the power of 32 plus 1 and would turn into 1 if cut to 32 bits, so the range has to
    // be checked before narrowing.
    const struct {
        const char* json;
        const char* key;
    } cases[] = {
        { R"({"name":"n"})", "hash" },
        { R"({"hash":null})", "hash" },
        { R"({"hash":7})", "hash" },
        { R"({"hash":"h","status":"1"})", "status" },
        { R"({"hash":"h","status":1.5})", "status" },
        { R"({"hash":"h","status":true})", "status" },
        { R"({"hash":"h","status":4294967297})", "status" },
        { R"({"hash":"h","name":5})", "name" },
        { R"({"hash":"h","imageUrl":{}})", "imageUrl" },
        { R"("h")", "" },
    };
    for (const auto& c : cases)
        expectFailureNaming([&] { User::fromJson(Json::parse(c.json)); }, c.key, c.json);
}

TEST(UserTest, FailureMessageNeverCarriesTheHash)
{
    try {
        // The hash is valid and the status is not, so the failure arises while the object holds a
        // hash that the message could have quoted.
        User::fromJson(Json::parse(R"({"hash":"SECRETsecretSECRETsecretSECRET","status":"x"})"));
        FAIL() << "expected a failure";
    } catch (const JsonFormatException& e) {
        EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
    }
}

TEST(UserTest, OnlineMeansWorkingBusyOrOvertime)
{
    // Only 1, 10 and 11 expect true. The cast below lets the table hold plain numbers, 99
    // included, and those outside the three must read as offline.
    const std::pair<int, bool> cases[] = { { 0, false }, { 1, true },   { 2, false },  { 3, false },  { 10, true },
                                           { 11, true }, { 30, false }, { 31, false }, { 32, false }, { 99, false } };
    for (const auto& [status, online] : cases)
        EXPECT_EQ((User { {}, {}, {}, static_cast<benchly::StatusCode>(status) }).isOnline(), online) << status;
}

TEST(TeamComplexTest, JsonKeepsKeyOrderAndDateTimeToTheMicrosecond)
{
    const QDateTime moment(QDate(2024, 3, 1), QTime(9, 15, 0, 250));
    TeamComplex record(
        Team { QStringLiteral("Core"), kTeamHash, kOwnerHash },
        { User {},
          User { QStringLiteral("Bo"), QStringLiteral("u"), QStringLiteral("h2"), benchly::StatusCode::Working } },
        benchly::StatusCode::Pause, benchly::StatusCode::None, moment);
    // With no extra microseconds the fraction has three digits. The loop further down covers the
    // six-digit form.
    const std::string withMillis = record.toJson().dump();
    EXPECT_EQ(withMillis,
              R"({"team":{"name":"Core","teamHash":")" + kTeamHash.toStdString() + R"(","ownerHash":")"
                  + kOwnerHash.toStdString()
                  + R"("},"userCollection":[{"name":"","imageUrl":"","hash":"","status":0},)"
                    R"({"name":"Bo","imageUrl":"u","hash":"h2","status":1}],"myStatus":2,"serverStatus":0,)"
                    R"("myStatusChangedAt":"2024-03-01T09:15:00.250"})");
    EXPECT_EQ(TeamComplex::fromJson(Json::parse(withMillis)), record);

    // Microseconds beyond 999 carry into the milliseconds.
    record.setMyStatusChangedAt(moment, 2500);
    // 2500 microseconds split into 2 whole milliseconds, added to the time, and a remainder of
    // 500.
    EXPECT_EQ(record.myStatusChangedAt, moment.addMSecs(2));
    EXPECT_EQ(record.myStatusChangedAtMicros, 500);
    record.setMyStatusChangedAt(moment, -1);
    // A negative count borrows a millisecond so that the remainder stays within 0 to 999: -1
    // becomes one millisecond earlier plus 999.
    EXPECT_EQ(record.myStatusChangedAt, moment.addMSecs(-1));
    EXPECT_EQ(record.myStatusChangedAtMicros, 999);

    for (int micros : { 1, 7, 999 }) {
        record.setMyStatusChangedAt(moment, micros);
        const Json json = record.toJson();
        // The microseconds are padded to three digits behind the milliseconds. Without the zeros,
        // 7 would give .2507 instead of .250007 and read back as another time.
        EXPECT_EQ(json["myStatusChangedAt"],
                  QStringLiteral("2024-03-01T09:15:00.250%1").arg(micros, 3, 10, QLatin1Char('0')).toStdString());
        EXPECT_EQ(TeamComplex::fromJson(Json::parse(json.dump())), record) << micros;
    }
}

TEST(TeamComplexTest, DateTimeDefaultsToNowWhenCreatedOrReadWithoutIt)
{
    const QDateTime now(QDate(2025, 6, 2), QTime(14, 30, 5, 123));
    // The clock has to be in place before the record is created, because the constructor without a
    // time takes the current one from it.
    ManualClock clock(now);
    const TeamComplex created(Team {}, {}, benchly::StatusCode::None, benchly::StatusCode::None);
    EXPECT_EQ(created.myStatusChangedAt, now);
    EXPECT_EQ(created.myStatusChangedAtMicros, 0);

    Json json = validTeamComplexJson();
    json.erase("myStatusChangedAt");
    // Moving the clock by a second shows that the default is the time of reading, not the time
    // used for the record created above.
    clock.advanceMs(1000);
    const TeamComplex read = TeamComplex::fromJson(json);
    EXPECT_EQ(read.myStatusChangedAt, now.addMSecs(1000));
    EXPECT_EQ(read.myStatus, benchly::StatusCode::Pause);
    EXPECT_EQ(read.userCollection.size(), 2);
}

TEST(TeamComplexTest, ReadsOtherIso8601Forms)
{
    const QDate day(2024, 3, 1);
    // Digits after the sixth are dropped, not rounded: .1234567 gives 123 milliseconds and 456
    // microseconds. An offset is subtracted to reach UTC: 09:15 at +02:00 is 07:15, and 01:15 at
    // -23:30 is 00:45 on the next day. Expected values with a zone are converted to local time, so
    // the table does not depend on the machine's zone.
    const struct {
        const char* text;
        QDateTime expected;
        int micros;
    } cases[] = {
        { "2024-03-01T09:15:00", QDateTime(day, QTime(9, 15)), 0 },
        { "2024-03-01 09:15:00.25", QDateTime(day, QTime(9, 15, 0, 250)), 0 },
        { "2024-03-01T09:15:00.1234567", QDateTime(day, QTime(9, 15, 0, 123)), 456 },
        { "2024-03-01T09:15", QDateTime(day, QTime(9, 15)), 0 },
        { "2024-03-01", QDateTime(day, QTime(0, 0)), 0 },
        { "2024-03-01T09:15:00.250Z", QDateTime(day, QTime(9, 15, 0, 250), QTimeZone::utc()).toLocalTime(), 0 },
        { "2024-03-01T09:15:00+02:00", QDateTime(day, QTime(7, 15), QTimeZone::utc()).toLocalTime(), 0 },
        { "2024-03-01T01:15:00-23:30", QDateTime(QDate(2024, 3, 2), QTime(0, 45), QTimeZone::utc()).toLocalTime(), 0 },
    };
    for (const auto& c : cases) {
        Json json = validTeamComplexJson();
        json["myStatusChangedAt"] = c.text;
        const TeamComplex read = TeamComplex::fromJson(json);
        EXPECT_EQ(read.myStatusChangedAt, c.expected) << c.text;
        EXPECT_EQ(read.myStatusChangedAtMicros, c.micros) << c.text;
    }
}

TEST(TeamComplexTest, FromJsonNamesTheMissingOrMistypedKeyWithItsPath)
{
    // The time rows include text that has the right shape but no meaning, such as 30 February or
    // hour 25, and a valid time followed by a newline. An offset of 24:00 is refused although
    // 23:30 is accepted above. A null time is an error, while a missing one means now.
    const struct {
        const char* pointer; // JSON pointer of the value to change or remove
        // Ignored when remove is true.
        Json value;
        bool remove;
        const char* key;
    } cases[] = {
        { "/team", {}, true, "team" },
        { "/team", "Core", false, "team" },
        { "/team/teamHash", {}, true, "team.teamHash" },
        { "/team/ownerHash", 3, false, "team.ownerHash" },
        { "/userCollection", {}, true, "userCollection" },
        { "/userCollection", Json::object(), false, "userCollection" },
        { "/userCollection/1", "h2", false, "userCollection[1]" },
        { "/userCollection/1/hash", {}, true, "userCollection[1].hash" },
        { "/userCollection/0/status", "0", false, "userCollection[0].status" },
        { "/myStatus", {}, true, "myStatus" },
        { "/myStatus", "1", false, "myStatus" },
        { "/serverStatus", {}, true, "serverStatus" },
        { "/serverStatus", nullptr, false, "serverStatus" },
        { "/myStatusChangedAt", "yesterday", false, "myStatusChangedAt" },
        { "/myStatusChangedAt", "2024-02-30T10:00:00.000", false, "myStatusChangedAt" },
        { "/myStatusChangedAt", "2024-03-01T25:00:00.000", false, "myStatusChangedAt" },
        { "/myStatusChangedAt", "2024-03-01T09:15:00.250\n", false, "myStatusChangedAt" },
        { "/myStatusChangedAt", "2024-03-01T09:15:00.250+24:00", false, "myStatusChangedAt" },
        { "/myStatusChangedAt", "01.03.2024 09:15", false, "myStatusChangedAt" },
        { "/myStatusChangedAt", 1709284500, false, "myStatusChangedAt" },
        { "/myStatusChangedAt", nullptr, false, "myStatusChangedAt" },
    };
    for (const auto& c : cases) {
        // Each row starts from an undamaged document, so the reported key can only come from that
        // row's change.
        Json json = validTeamComplexJson();
        // Removal goes through the parent: for /userCollection/1/hash the parent is the second
        // user object, and the last token, hash, is the key erased from it.
        const Json::json_pointer pointer(c.pointer);
        if (c.remove)
            json[pointer.parent_pointer()].erase(pointer.back());
        else
            json[pointer] = c.value;
        expectFailureNaming([&] { TeamComplex::fromJson(json); }, c.key, json.dump());
    }
}
