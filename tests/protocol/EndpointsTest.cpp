/*
 * Runs the static Api calls against the fixture's server and checks both the request that goes out
 * and what becomes of the answer. A table describes each call with its fixed arguments, expected
 * request, accepted status and rendered result; one test walks it for success, another picks rows
 * by name to try other statuses. The remaining tests cover path segments, headers, the status map
 * and the connection flag. Server host, prepared answer and TeamDataCore are shared state, so a
 * test sets what it needs before the call, and blockingWait then turns the coroutine into a plain
 * result or exception.
 */
#include "ProtocolFixture.h"

#include "core/Api/Api.h"
#include "core/Exceptions/ApiException.h"
#include "core/Exceptions/ConnectionException.h"
#include "core/Exceptions/TimeoutException.h"
#include "core/Exceptions/UserNotFoundException.h"
#include "support/ManualClock.h"
#include "core/async/BlockingWait.h"

#include <QTcpServer>

#include <functional>

using Json = nlohmann::ordered_json;

namespace {

// The default owner equals the ownerHash in teamJson.
Team team(const char* hash, const char* name = "Crew", const char* owner = "OwnerHash0123456789abcdefghijk")
{
    return Team { QString::fromUtf8(name), QString::fromUtf8(hash), QString::fromUtf8(owner) };
}

User user(const char* hash, const char* name = "Ann", const char* imageUrl = "https://gravatar.com/avatar/1")
{
    return User { QString::fromUtf8(name), QString::fromUtf8(imageUrl), QString::fromUtf8(hash),
                  benchly::StatusCode::None };
}

// Every endpoint, called with fixed arguments; the result rendered as text for comparison.
struct Endpoint {
    const char* name;
    // May be run more than once, and a request goes out on each run, not when the table is built.
    std::function<QString()> call;
    const char* method;
    const char* path; // as the server decodes it
    const char* body; // the body text sent ("" for none)
    int success; // the status the endpoint accepts
    const char* successBody;
    const char* result; // the rendered result for that answer
};

QString render(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Renders through toJson(), so the expected results in the table are compact JSON with the
// record's own key order.
QString render(const Team& t) { return QString::fromStdString(t.toJson().dump()); }
QString render(const User& u) { return QString::fromStdString(u.toJson().dump()); }
QString render(const QString& s) { return s; }
QString render(const Json& j) { return QString::fromStdString(j.dump()); }

// T is named by the caller because it cannot be deduced from a lambda. The returned function keeps
// start and creates a new task on each run, so the same row can be called again.
template <typename T> std::function<QString()> calling(std::function<QCoro::Task<T>()> start)
{
    return [start] { return render(blockingWait(start())); };
}

// The hash contains #, % and ^, which have to be percent-encoded in a path. An unencoded # would
// end the path and lose the rest of the segment. The same text is the expected result, so the
// server's values must replace the local ones: createTeam ends with the server's name and hash,
// not with New team and provisional.
const char* teamJson = R"({"name":"Server name","teamHash":"T#1%^","ownerHash":"OwnerHash0123456789abcdefghijk"})";

std::vector<Endpoint> endpoints()
{
    // Details that are easy to break: creating calls accept 201 and the others 200, the status to
    // send is a number in quotes, and removing a member ends in a slash unless blocking adds the
    // word block. The sync row expects the status map as the text {}, which holds only while
    // TeamDataCore has no team status to report.
    return {
        { "createUser", calling<bool>([] { return Api::createUser(user("h")); }), "POST", "/api/user",
          R"({"name":"Ann","image_url":"https://gravatar.com/avatar/1"})", 201, "{}", "true" },
        { "updateUser", calling<bool>([] { return Api::updateUser(user("h", "Bo", "")); }), "PUT", "/api/user",
          R"({"name":"Bo","image_url":""})", 200, "{}", "true" },
        { "getUserByHash", calling<User>([] { return Api::getUserByHash(QStringLiteral("Other")); }), "GET",
          "/api/user", "", 200, R"({"name":"Cy","imageUrl":"u","hash":"Other","status":2})",
          R"({"name":"Cy","imageUrl":"u","hash":"Other","status":2})" },
        { "updateUserTelegramId", calling<bool>([] { return Api::updateUserTelegramId(QStringLiteral("12345")); }),
          "PUT", "/api/user/telegram", R"({"telegram_id":"12345"})", 200, "{}", "true" },
        { "createTeam", calling<Team>([] { return Api::createTeam(team("provisional", "New team")); }), "POST",
          "/api/team", R"({"name":"New team"})", 201, teamJson, teamJson },
        { "joinTeam", calling<Team>([] { return Api::joinTeam(team("T#1%^", "")); }), "POST", "/api/team/T#1%^/user",
          "null", 200, teamJson, teamJson },
        { "updateTeam", calling<bool>([] { return Api::updateTeam(team("T#1%^", "Renamed")); }), "PUT",
          "/api/team/T#1%^", R"({"name":"Renamed"})", 200, "{}", "true" },
        { "deleteTeam", calling<bool>([] { return Api::deleteTeam(team("T#1%^")); }), "DELETE", "/api/team/T#1%^",
          "null", 200, "{}", "true" },
        { "unjoinTeam", calling<bool>([] { return Api::unjoinTeam(team("T#1%^")); }), "DELETE", "/api/team/T#1%^/user",
          "null", 200, "{}", "true" },
        { "deleteUserFromTeam", calling<bool>([] { return Api::deleteUserFromTeam(user("U^2%"), team("T1"), false); }),
          "DELETE", "/api/team/T1/user/U^2%/", "null", 200, "{}", "true" },
        { "deleteUserFromTeam block",
          calling<bool>([] { return Api::deleteUserFromTeam(user("U^2%"), team("T1"), true); }), "DELETE",
          "/api/team/T1/user/U^2%/block", "null", 200, "{}", "true" },
        { "sendTeamStatus", calling<bool>([] { return Api::sendTeamStatus(team("T1"), benchly::StatusCode::Sick); }),
          "POST", "/api/team/T1/status/", R"({"user_status":"31"})", 200, "{}", "true" },
        { "sync", calling<Json>([] { return Api::sync(TeamDataCore::instance().getMyStatus2()); }), "POST", "/api/sync",
          R"({"status_map":"{}"})", 200, R"([{"team":{"name":"a","teamHash":"b","ownerHash":"c"},"list":[]}])",
          R"([{"team":{"name":"a","teamHash":"b","ownerHash":"c"},"list":[]}])" },
        { "getLastVersion", calling<QString>([] { return Api::getLastVersion(); }), "GET", "/api/version/app/last", "",
          200, R"({"version_app":"1.4.2"})", "1.4.2" },
    };
}

// The text of whatever the call throws, prefixed with the kind of error.
QString failureOf(const std::function<QString()>& call)
{
    // Handlers are tried from top to bottom. UserNotFoundException stands before ApiException so
    // that it keeps its own prefix even if it is also a kind of ApiException.
    try {
        // A call that returns normally is rendered too, which lets statuses that count as success
        // share one table with the failures.
        return QStringLiteral("no error: ") + call();
    } catch (const UserNotFoundException& e) {
        return QStringLiteral("UserNotFound: ") + e.message();
    } catch (const ApiException& e) {
        return QStringLiteral("Api: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

class Endpoints : public ProtocolTest { };

TEST_F(Endpoints, EachSendsItsMethodPathAndBodyAndReadsItsSuccessAnswer)
{
    for (const Endpoint& e : endpoints()) {
        SCOPED_TRACE(e.name);
        // The answer has to be prepared before the call, because blockingWait returns only once
        // the call has finished.
        answerWith(e.success, e.successBody);
        EXPECT_EQ(e.call().toStdString(), e.result);
        const auto sent = server.lastRequest();
        EXPECT_EQ(sent.method, e.method);
        EXPECT_EQ(sent.path, e.path);
        // A GET must carry no body at all. For the other methods an empty table entry would stand
        // for the text null, which is what the calls without data send.
        EXPECT_EQ(sent.body, std::string(e.method) == "GET" ? "" : (*e.body ? e.body : "null"));
    }
}

TEST_F(Endpoints, OtherAnswersAreStandardFailuresExceptWhereTheyMeanSomething)
{
    // An endpoint accepts its own success status only, so 200 fails for createUser and 201 fails
    // for updateUser. A 404 counts as success for the three removals, gives an empty version for
    // getLastVersion and gets its own message in joinTeam. For getUserByHash both 403 and 404 mean
    // that the user was not found. The 5xx rows expect the server error text instead of the
    // status.
    struct Case {
        const char* endpoint;
        int status;
        const char* expected;
    } cases[] = {
        { "createUser", 200, "Api: http status: 200 body: {\"ok\":1}" },
        { "createTeam", 200, "Api: http status: 200 body: {\"ok\":1}" },
        { "updateUser", 201, "Api: http status: 201 body: {\"ok\":1}" },
        { "updateUserTelegramId", 400, "Api: http status: 400 body: {\"ok\":1}" },
        { "updateTeam", 403, "Api: http status: 403 body: {\"ok\":1}" },
        { "sendTeamStatus", 404, "Api: http status: 404 body: {\"ok\":1}" },
        { "sync", 401, "Api: http status: 401 body: {\"ok\":1}" },
        { "getUserByHash", 403, "UserNotFound: User not found" },
        { "getUserByHash", 404, "UserNotFound: User not found" },
        { "getUserByHash", 400, "Api: http status: 400 body: {\"ok\":1}" },
        { "joinTeam", 404, "Api: Not found team with hash: T#1%^" },
        { "joinTeam", 403, "Api: http status: 403 body: {\"ok\":1}" },
        { "deleteTeam", 404, "no error: true" },
        { "unjoinTeam", 404, "no error: true" },
        { "deleteUserFromTeam", 404, "no error: true" },
        { "deleteTeam", 403, "Api: http status: 403 body: {\"ok\":1}" },
        { "unjoinTeam", 409, "Api: http status: 409 body: {\"ok\":1}" },
        { "deleteUserFromTeam", 403, "Api: http status: 403 body: {\"ok\":1}" },
        { "getLastVersion", 404, "no error: " },
        { "getLastVersion", 500, "Api: Server error: {\"ok\":1}" },
        { "createTeam", 503, "Api: Server error: {\"ok\":1}" },
    };
    // Kept in a variable because the iterators found below point into it.
    const auto all = endpoints();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + std::to_string(c.status));
        // The name is compared as std::string, since == on two char pointers would compare
        // addresses.
        const auto e = std::find_if(all.begin(), all.end(),
                                    [&](const Endpoint& x) { return x.name == std::string(c.endpoint); });
        // A misspelled name in the table stops the test here instead of dereferencing the end
        // iterator.
        ASSERT_NE(e, all.end());
        answerWith(c.status, "{\"ok\":1}");
        EXPECT_EQ(failureOf(e->call).toStdString(), c.expected);
    }
}

TEST_F(Endpoints, GetUserByHashAsksAsThatUser)
{
    // Only the hash is given, so name and status must come out as their defaults.
    answerWith(200, R"({"hash":"Other"})");
    const User found = blockingWait(Api::getUserByHash(QStringLiteral("Other^Hash%")));
    EXPECT_EQ(found.hash, QStringLiteral("Other"));
    EXPECT_EQ(found.name, QString());
    EXPECT_EQ(found.status, benchly::StatusCode::None);
    const auto sent = server.lastRequest();
    // Exactly one header may arrive: the requested hash has to replace the usual identity, not be
    // sent beside it.
    EXPECT_EQ(sent.headers.count("X-User-Hash"), 1u);
    // The header carries the hash as it is, so ^ and % arrive without percent-encoding, unlike in
    // a path.
    EXPECT_EQ(sent.headers.find("X-User-Hash")->second, "Other^Hash%");
}

TEST_F(Endpoints, DotSegmentsNeverTurnARequestIntoAnotherOne)
{
    // Removing a member whose hash is ".." must not become "DELETE /api/team/T1/".
    struct Case {
        const char* hash;
        bool mustRefuse; // every HTTP client resolves "." and ".."
    } cases[] = { { "..", true }, { ".", true }, { ".a", false }, { "a..", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hash);
        // Counted before the call, to prove below that a refused call sent nothing.
        const std::size_t before = server.requests().size();
        const std::string intended = std::string("/api/team/T1/user/") + c.hash + "/";
        try {
            blockingWait(Api::deleteUserFromTeam(user(c.hash), team("T1"), false));
            // Reached only when the call did not throw, so a row that must be refused fails here.
            ASSERT_FALSE(c.mustRefuse);
            // Names that merely contain dots, such as .a and a.., are ordinary segments and must
            // arrive unchanged.
            EXPECT_EQ(server.lastRequest().path, intended);
        } catch (const ApiException& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Invalid path: a segment such as \".\" or \"..\" cannot be sent intact"));
            // The refusal has to happen before sending, so the number of requests stays the same.
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

TEST_F(Endpoints, JoinTeamKeepsAGivenLocalName)
{
    answerWith(200, teamJson);
    // An empty local name is filled from the server's answer.
    EXPECT_EQ(blockingWait(Api::joinTeam(team("T#1%^", ""))).name, QStringLiteral("Server name"));
    const Team joined = blockingWait(Api::joinTeam(team("T#1%^", "My name")));
    // A name given by the caller wins over the server's, while the two hashes still come from the
    // answer.
    EXPECT_EQ(joined.name, QStringLiteral("My name"));
    EXPECT_EQ(joined.teamHash, QStringLiteral("T#1%^"));
    EXPECT_EQ(joined.ownerHash, QStringLiteral("OwnerHash0123456789abcdefghijk"));
}

TEST_F(Endpoints, SyncSendsTheStatusMapAsJsonText)
{
    // The clock is controlled from the start, because the seconds sent in ago are counted from the
    // moment each status was set.
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    TeamDataCore& core = TeamDataCore::instance();
    core.addTeam(team("A"));
    core.addTeam(team("B"));
    core.setMyStatusToTeam(QStringLiteral("A"), benchly::StatusCode::Working);
    clock.advanceMs(61'500);
    core.setMyStatusToTeam(QStringLiteral("B"), benchly::StatusCode::Sick);
    // A was set 61.5 + 2.999 = 64.499 seconds ago and B 2.999 seconds ago. Whole seconds are sent
    // with the fraction cut off, giving 64 and 2; rounding would turn B into 3.
    clock.advanceMs(2'999);
    answerWith(200, "[]");
    blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2()));
    const Json body = Json::parse(server.lastRequest().body);
    // The map travels as JSON text inside a JSON string, so it is parsed a second time below.
    ASSERT_TRUE(body["status_map"].is_string());
    EXPECT_EQ(Json::parse(body["status_map"].get<std::string>()).dump(),
              R"({"A":{"status":1,"ago":64},"B":{"status":31,"ago":2}})");
}

TEST_F(Endpoints, GetLastVersionYieldsEmptyForAMissingVersionOrNoServer)
{
    // Valid JSON without version_app means that no version is known, which is not an error.
    answerWith(200, R"({"other":"x"})");
    EXPECT_EQ(blockingWait(Api::getLastVersion()), QString());

    // A successful status with a body that is not JSON is a failure, unlike a missing key.
    answerWith(200, "not json");
    EXPECT_THROW(blockingWait(Api::getLastVersion()), ApiException);

    server.stop();
    // This call turns an unreachable server into an empty version, while sync, sendTeamStatus and
    // createUser pass the connection error on.
    EXPECT_EQ(blockingWait(Api::getLastVersion()), QString());
}

TEST_F(Endpoints, ConnectionIndicatorFollowsSyncAndStatusPosts)
{
    // An unreachable server clears the flag for both calls, and 200 sets it. They differ on 404,
    // which turns the flag on for sendTeamStatus but not for sync. On 503 and on a late answer the
    // flag keeps its earlier value in these rows, which is why the starting value is part of the
    // table.
    struct Case {
        const char* call;
        int status; // 0: nobody listens; -1: no answer in time
        bool before;
        bool after;
    } cases[] = {
        { "sync", 200, false, true },
        { "sync", 404, false, false },
        { "sync", 503, true, true },
        { "sync", 0, true, false },
        { "sync", -1, false, false },
        { "sendTeamStatus", 200, false, true },
        { "sendTeamStatus", 404, false, true },
        { "sendTeamStatus", 503, false, false },
        { "sendTeamStatus", 0, true, false },
        { "sendTeamStatus", -1, true, true },
    };
    // Listening and closing again yields a port that was free a moment ago, so connecting to it is
    // refused quickly.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), since a closed server no longer reports one.
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    TeamDataCore& core = TeamDataCore::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.status));
        // Set for each row, because the flag still holds the outcome of the previous one.
        core.isConnected = c.before;
        Api::setServerHost(c.status == 0 ? nobody : server.hostAndPort());
        answerWith(c.status > 0 ? c.status : 200, "[]");
        // The delay of 3500 milliseconds makes the answer come too late. Passing 0 in the other
        // rows removes a delay left by an earlier one.
        answerLate(c.status < 0 ? 3500 : 0);
        // Many rows are meant to throw. Only the flag matters here, so the exception is dropped
        // and the check follows in either case.
        try {
            if (std::string(c.call) == "sync")
                blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2()));
            else
                blockingWait(Api::sendTeamStatus(team("T1"), benchly::StatusCode::Pause));
        } catch (const std::exception&) { }
        EXPECT_EQ(core.isConnected, c.after);
    }
}

TEST_F(Endpoints, ConnectionFailuresArePassedOn)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Points the shared host at the unused port while the port number can still be read; the
    // socket is closed right after.
    Api::setServerHost(QStringLiteral("127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    // Callers can tell an unreachable server from a refused request by the type, so it must arrive
    // as ConnectionException.
    EXPECT_THROW(blockingWait(Api::sync(TeamDataCore::instance().getMyStatus2())), ConnectionException);
    EXPECT_THROW(blockingWait(Api::sendTeamStatus(team("T1"), benchly::StatusCode::Working)), ConnectionException);
    EXPECT_THROW(blockingWait(Api::createUser(user("h"))), ConnectionException);
}
