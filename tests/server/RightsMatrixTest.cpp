// Who may do what: every endpoint against every kind of caller, each cell on a fresh team, its
// status as the rules say, refusals changing nothing, and no answer carrying another user's
// identity. Then every method that a path does not take.

#include "ServerFixture.h"

#include "service/Identity.h"

#include <array>
#include <map>
#include <set>

using json = nlohmann::json;

namespace {

// The enumerators double as indices into kActorNames, Cell::expected and World::identity, so the
// order here fixes the column order of the table in cells(). ActorCount has to stay last, as it is
// the size of those arrays. A new kind of caller needs a name and a status in every row:
// std::array takes a shorter list silently and leaves the rest null or 0.
enum Actor {
    Owner,
    Member,
    Stranger,
    Blocked,
    NoIdentity,
    Unknown,
    ActorCount
};
const std::array<const char*, ActorCount> kActorNames { "owner",   "member",      "stranger",
                                                        "blocked", "no identity", "unknown identity" };

struct Cell {
    const char* method;
    // "{team}" and "{member}" stand for the team's hash and the member's public id.
    std::string path;
    std::string body;
    std::array<int, ActorCount> expected;
};

// Replaces the first occurrence of each placeholder and returns a path without any as it came:
// "/api/team/{team}/user/{member}" with "T" and "M" gives "/api/team/T/user/M". The values go in
// as they are, so callers pass them through pathSegment() first.
std::string fill(std::string path, const std::string& team, const std::string& member)
{
    // Only the first pair spells out its type; the list's element type is deduced from it and the
    // second pair converts to it.
    for (auto [from, to] : { std::pair<std::string, std::string> { "{team}", team }, { "{member}", member } }) {
        if (auto at = path.find(from); at != std::string::npos)
            path.replace(at, from.size(), to);
    }
    return path;
}

const std::vector<Cell>& cells()
{
    // Blocked differs from Stranger in one row, joining the team: 403 against 200.
    static const std::vector<Cell> table {
        //                                                               owner member stranger blocked none unknown
        { "POST", "/api/user", R"({"name":"N","image_url":""})", { 201, 201, 201, 201, 401, 201 } },
        { "PUT", "/api/user", R"({"name":"N","image_url":""})", { 200, 200, 200, 200, 401, 403 } },
        { "GET", "/api/user", "", { 200, 200, 200, 200, 401, 404 } },
        { "PUT", "/api/user/telegram", R"({"telegram_id":"12345"})", { 200, 200, 200, 200, 401, 403 } },
        { "POST", "/api/team", R"({"name":"Other"})", { 201, 201, 201, 201, 401, 403 } },
        { "POST", "/api/team/{team}/user", "null", { 200, 200, 200, 403, 401, 403 } },
        { "PUT", "/api/team/{team}", R"({"name":"Renamed"})", { 200, 403, 403, 403, 401, 403 } },
        { "DELETE", "/api/team/{team}", "null", { 200, 403, 403, 403, 401, 403 } },
        { "DELETE", "/api/team/{team}/user", "null", { 409, 200, 404, 404, 401, 403 } },
        { "DELETE", "/api/team/{team}/user/{member}", "null", { 200, 403, 403, 403, 401, 403 } },
        { "DELETE", "/api/team/{team}/user/{member}/block", "null", { 200, 403, 403, 403, 401, 403 } },
        { "POST", "/api/team/{team}/status", R"({"user_status":"1"})", { 200, 200, 403, 403, 401, 403 } },
        { "POST", "/api/sync", R"({"status_map":"{}"})", { 200, 200, 200, 200, 401, 403 } },
        { "GET", "/api/version/app/last", "", { 200, 200, 200, 200, 200, 200 } },
    };
    return table;
}

} // namespace

class RightsMatrixTest : public ServerFixture {
protected:
    struct World {
        // The NoIdentity entry stays empty, which makes send() go out without an identity.
        std::array<std::optional<std::string>, ActorCount> identity;
        std::string team;
        std::string memberId; // the member's public id
    };

    // Blocked has to join before it can be blocked, because the block request needs the public id
    // found through the owner's view of the team.
    World makeWorld()
    {
        World w;
        w.identity[Owner] = newUser("Owner");
        w.identity[Member] = newUser("Member");
        w.identity[Stranger] = newUser("Stranger");
        w.identity[Blocked] = newUser("Blocked");
        // Random for each world, since the POST /api/user cell registers this very identity (201);
        // a fixed one would be known to the server in later cells.
        w.identity[Unknown] = "never-registered-" + bserver::randomToken(30);
        w.team = newTeam(*w.identity[Owner]);
        join(*w.identity[Member], w.team);
        join(*w.identity[Blocked], w.team);
        w.memberId = publicIdOf(*w.identity[Owner], w.team, "Member");
        const auto blockedId = publicIdOf(*w.identity[Owner], w.team, "Blocked");
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning World cannot do.
        EXPECT_EQ(send("DELETE", "/api/team/" + pathSegment(w.team) + "/user/" + pathSegment(blockedId) + "/block",
                       w.identity[Owner])
                      .status,
                  200);
        return w;
    }
};

TEST_F(RightsMatrixTest, EveryEndpointAnswersEachKindOfCallerAsTheRulesSay)
{
    int passed = 0;
    for (const Cell& cell : cells()) {
        for (int actor = 0; actor < ActorCount; ++actor) {
            SCOPED_TRACE(std::string(cell.method) + " " + cell.path + " as " + kActorNames[actor]);
            // A world for each cell, as a request that succeeds may rename or delete the team or
            // remove the member.
            World w = makeWorld();
            const json ownerViewBefore = sync(*w.identity[Owner]);
            const auto path = fill(cell.path, pathSegment(w.team), pathSegment(w.memberId));
            const Answer answer = send(cell.method, path, w.identity[actor], cell.body);
            // Follows the checks below only for the printed count; the EXPECT and ADD_FAILURE
            // calls are what fail the test.
            bool ok = answer.status == cell.expected[actor];
            EXPECT_EQ(answer.status, cell.expected[actor]) << answer.body;

            // No answer carries anyone's identity but the caller's own.
            for (int other = 0; other < ActorCount; ++other) {
                if (other != actor && w.identity[other] && answer.body.find(*w.identity[other]) != std::string::npos) {
                    ok = false;
                    ADD_FAILURE() << "answer carries the identity of the " << kActorNames[other];
                }
            }
            // A refusal changes nothing the owner can see.
            if (answer.status >= 400 && sync(*w.identity[Owner]) != ownerViewBefore) {
                ok = false;
                ADD_FAILURE() << "a refused request changed the team";
            }
            passed += ok;
        }
    }
    // With 14 rows and 6 kinds of caller the full count is 84.
    std::printf("rights matrix cells passed: %d of %zu\n", passed, cells().size() * ActorCount);
}

// Paths answer every method they do not take with 405, whoever asks, and such a request
// never reaches the operation.
TEST_F(RightsMatrixTest, EveryMethodSwapAnswers405)
{
    World w = makeWorld();
    // Rows sharing a path are merged, or a method taken by another row would count as a swap.
    // "/api/user" takes POST, PUT and GET, which leaves DELETE and PATCH to try.
    std::map<std::string, std::set<std::string>> allowed;
    for (const Cell& cell : cells())
        allowed[cell.path].insert(cell.method);
    int swaps = 0;
    for (const auto& [pattern, methods] : allowed) {
        const auto path = fill(pattern, pathSegment(w.team), pathSegment(w.memberId));
        for (const char* method : { "GET", "POST", "PUT", "DELETE", "PATCH" }) {
            if (methods.count(method))
                continue;
            // Without an identity the answer must be 405 too, not 401, so the method is judged
            // before the caller.
            for (int actor : { Owner, NoIdentity }) {
                const Answer answer = send(method, path, w.identity[actor], R"({"name":"X"})");
                EXPECT_EQ(answer.status, 405) << method << " " << path;
                ++swaps;
            }
        }
    }
    // The team and its members are untouched by all of it.
    const auto list = listOf(sync(*w.identity[Owner]), w.team);
    // The owner and the member; the blocked user is no longer listed.
    EXPECT_EQ(list.size(), 2u);
    std::printf("method swaps answered 405: %d\n", swaps);
}
