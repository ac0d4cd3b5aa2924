// Every endpoint over real HTTPS: success forms, identities, rights, blocking and limits.
#include "ServerFixture.h"

#include <regex>

using nlohmann::json;

namespace {

// Acts as a client of the HTTP API and judges it by status codes, JSON bodies and log lines. The
// tests build their state with newUser, newTeam and join, act through send, and often read the
// outcome back with sync and listOf, so that a change is confirmed by a later request and not by
// its own answer alone. Two kinds of name run through them: the identity a caller sends, and the
// 30-character token that stands in for it when others look. Within a test the steps build on each
// other, so their order matters.
bool isToken30(const std::string& text) { return std::regex_match(text, std::regex("[A-Za-z0-9]{30}")); }

} // namespace

using EndpointTest = ServerFixture;

TEST_F(EndpointTest, UserIsCreatedReadUpdatedAndRecoveredByItsIdentity)
{
    // 35 characters, inside the accepted 30 to 100, with ^ and % among them to show that
    // punctuation is kept as sent.
    const std::string id = "recover-me^%-0123456789abcdefghijkl";
    auto created = send("POST", "/api/user", id, R"({"name":"Zoë Ünal","image_url":"https://img/a"})");
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(created.json(),
              (json { { "name", "Zoë Ünal" }, { "imageUrl", "https://img/a" }, { "hash", id }, { "status", 0 } }));

    // A second create for the same identity hands back the stored user unchanged.
    auto again = send("POST", "/api/user", id, R"({"name":"Other","image_url":""})");
    // The repeat answers 201 as well, so the status does not tell a new user from a stored one;
    // only the unchanged name does.
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.json()["name"], "Zoë Ünal");

    // Unlike the repeated create, PUT overwrites both fields, and an empty image_url clears the
    // stored one. The GET after it proves that the change was kept.
    EXPECT_EQ(send("PUT", "/api/user", id, R"({"name":"Zoë","image_url":""})").status, 200);
    auto read = send("GET", "/api/user", id);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.json(), (json { { "name", "Zoë" }, { "imageUrl", "" }, { "hash", id }, { "status", 0 } }));

    auto telegram = send("PUT", "/api/user/telegram", id, R"({"telegram_id":"-100123"})");
    EXPECT_EQ(telegram.status, 200);
    EXPECT_EQ(telegram.json()["telegram_id"], "-100123");
}

TEST_F(EndpointTest, IdentityHeaderIsCheckedBeforeAnything)
{
    const std::string known = newUser();
    struct Case {
        std::optional<std::string> identity;
        // A well-formed identity that nobody registered gets 404 when reading the user but 403
        // from the other calls, hence two expected statuses in a row.
        int getUser;
        int other;
    };
    // The rows sit on both sides of the length limits: 29 and 101 characters fail, 30 and 100
    // pass. The fourth has 42 bytes, a good length, and is refused for its non-ASCII letter.
    const std::vector<Case> cases = {
        { std::nullopt, 401, 401 },
        { std::string(29, 'a'), 401, 401 },
        { std::string(101, 'a'), 401, 401 },
        { std::string(40, 'a') + "\xc3\xa9", 401, 401 },
        { std::string(30, 'x'), 404, 403 }, // well formed, unknown
        { std::string(100, 'y'), 404, 403 }, // longest well formed, unknown
        { known, 200, 200 },
    };
    // POST /api/user is left out of this loop: it would register the unknown identities and spoil
    // the 403 expected from the calls after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity ? *c.identity : "<none>");
        EXPECT_EQ(send("GET", "/api/user", c.identity).status, c.getUser);
        EXPECT_EQ(send("PUT", "/api/user", c.identity, R"({"name":"n","image_url":""})").status, c.other);
        EXPECT_EQ(send("PUT", "/api/user/telegram", c.identity, R"({"telegram_id":"1"})").status, c.other);
        EXPECT_EQ(send("POST", "/api/sync", c.identity, R"({"status_map":"{}"})").status, c.other);
        // A created team answers 201, so the 200 of the table is translated here; the failures
        // keep their number.
        EXPECT_EQ(send("POST", "/api/team", c.identity, R"({"name":"t"})").status, c.other == 200 ? 201 : c.other);
    }
    // Creating a user needs a well-formed identity, nothing more.
    EXPECT_EQ(send("POST", "/api/user", std::nullopt, R"({"name":"n","image_url":""})").status, 401);
}

TEST_F(EndpointTest, UnknownRoutesAnswer404AndWrongMethods405)
{
    const std::string id = newUser();
    const std::string team = newTeam(id);
    // The identity and the team are real, so a 404 comes from the path itself. Several are near
    // misses, such as /api/version/app, one segment short of a route that exists.
    for (const std::string& path :
         std::vector<std::string> { "/api", "/api/users", "/api/team/" + team + "/members", "/api/version/app",
                                    "/api/team/" + team + "/user/x/y/z", "/faq/more", "/index.html" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(send("GET", path, id).status, 404);
    }
    const std::vector<std::pair<std::string, std::string>> wrong = {
        { "GET", "/api/sync" },
        { "PATCH", "/api/user" },
        { "DELETE", "/api/user/telegram" },
        { "PUT", "/api/team" },
        { "GET", "/api/team/" + team },
        { "PUT", "/api/team/" + team + "/user" },
        { "GET", "/api/team/" + team + "/status/" },
        { "POST", "/api/version/app/last" },
    };
    for (const auto& [method, path] : wrong) {
        SCOPED_TRACE(method + " " + path);
        EXPECT_EQ(send(method, path, id, "{}").status, 405);
    }
}

TEST_F(EndpointTest, VersionNeedsNoIdentity)
{
    auto answer = send("GET", "/api/version/app/last", std::nullopt);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(), (json { { "version_app", "1.2.3" } }));
}

TEST_F(EndpointTest, TeamLifeCycleWithOwnerAndMember)
{
    const std::string owner = newUser("Owner");
    const std::string member = newUser("Member");

    auto created = send("POST", "/api/team", owner, R"({"name":"Crew"})");
    ASSERT_EQ(created.status, 201);
    const std::string team = created.json()["teamHash"];
    EXPECT_TRUE(isToken30(team)) << team;
    EXPECT_EQ(created.json(), (json { { "name", "Crew" }, { "teamHash", team }, { "ownerHash", owner } }));

    auto joined = send("POST", "/api/team/" + team + "/user", member);
    ASSERT_EQ(joined.status, 200);
    // Kept to compare with the member's sync further down: the owner must appear under the same
    // public id in both answers.
    const std::string ownerPublicId = joined.json()["ownerHash"];
    EXPECT_TRUE(isToken30(ownerPublicId)) << ownerPublicId;
    EXPECT_EQ(joined.json()["name"], "Crew");
    // Joining again changes nothing.
    EXPECT_EQ(send("POST", "/api/team/" + team + "/user", member).status, 200);

    // Only the owner renames and deletes.
    EXPECT_EQ(send("PUT", "/api/team/" + team, member, R"({"name":"Mine"})").status, 403);
    auto renamed = send("PUT", "/api/team/" + team, owner, R"({"name":"Crew 2"})");
    EXPECT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.json()["name"], "Crew 2");
    EXPECT_EQ(send("DELETE", "/api/team/" + team, member).status, 403);

    // Both see the team, each with the owner as they may know it.
    auto ownerView = sync(owner);
    auto memberView = sync(member);
    ASSERT_EQ(ownerView.size(), 1u);
    ASSERT_EQ(memberView.size(), 1u);
    EXPECT_EQ(ownerView[0]["team"]["ownerHash"], owner);
    EXPECT_EQ(memberView[0]["team"]["ownerHash"], ownerPublicId);
    EXPECT_EQ(memberView[0]["team"]["name"], "Crew 2");

    // The owner can neither leave nor remove themselves; the member leaves, then is gone.
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user", owner).status, 409);
    // The first DELETE ends the membership and the second finds none, so leaving twice gives 200
    // and then 404, while joining twice gives 200 both times.
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user", member).status, 200);
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user", member).status, 404);
    EXPECT_TRUE(sync(member).empty());

    EXPECT_EQ(send("DELETE", "/api/team/" + team, owner).status, 200);
    EXPECT_EQ(send("DELETE", "/api/team/" + team, owner).status, 404);
    EXPECT_TRUE(sync(owner).empty());
    EXPECT_EQ(send("POST", "/api/team/" + team + "/user", member).status, 404);
}

TEST_F(EndpointTest, MembersSeeEachOtherOnlyByPublicId)
{
    const std::string a = newUser("A");
    const std::string b = newUser("B");
    const std::string team = newTeam(a);
    join(b, team);
    auto viewA = sync(a);
    auto viewB = sync(b);
    // Both lists hold A before B whoever asks, so the caller's own entry is at index 0 for A and
    // at index 1 for B.
    auto listA = listOf(viewA, team);
    auto listB = listOf(viewB, team);
    ASSERT_EQ(listA.size(), 2u);
    ASSERT_EQ(listB.size(), 2u);
    // Own entry carries the caller's identity, the other one a public id.
    EXPECT_EQ(listA[0]["hash"], a);
    EXPECT_EQ(listB[1]["hash"], b);
    EXPECT_TRUE(isToken30(listA[1]["hash"]));
    EXPECT_TRUE(isToken30(listB[0]["hash"]));
    EXPECT_EQ(listA[1]["name"], "B");
    EXPECT_EQ(listB[0]["name"], "A");
    // No answer to B ever carries A's credential, and the reverse.
    EXPECT_EQ(viewB.dump().find(a), std::string::npos);
    // Searching the text of the whole answer catches an identity in any field, not just in the
    // hash fields checked above.
    EXPECT_EQ(viewA.dump().find(b), std::string::npos);
    EXPECT_EQ(send("POST", "/api/team/" + team + "/user", b).body.find(a), std::string::npos);
}

TEST_F(EndpointTest, OwnerRemovesAndBlocksMembers)
{
    const std::string owner = newUser("Owner");
    const std::string kept = newUser("Kept");
    const std::string removed = newUser("Removed");
    const std::string blocked = newUser("Blocked");
    const std::string team = newTeam(owner);
    for (const auto& id : { kept, removed, blocked })
        join(id, team);
    // The public ids are looked up while everyone is still a member; after the removals the
    // owner's list no longer holds them.
    const std::string removedId = publicIdOf(owner, team, "Removed");
    const std::string blockedId = publicIdOf(owner, team, "Blocked");
    // Read through Kept's view, because in the owner's own view this entry carries the identity
    // and not the public id.
    const std::string ownerId = publicIdOf(kept, team, "Owner");

    // Members may not remove anyone.
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + removedId + "/", kept).status, 403);
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + ownerId + "/", kept).status, 403);
    // The owner may not remove themselves, by public id or by the identity of their own entry.
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + ownerId + "/", owner).status, 409);
    // The owner's list shows them their identity as hash, so a client may send it back in the
    // path. It must be recognised as the owner and give 409, not the 404 of an unknown member.
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + pathSegment(owner) + "/", owner).status, 409);
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + std::string(30, 'Z') + "/", owner).status, 404);

    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + removedId + "/", owner).status, 200);
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + removedId + "/", owner).status, 404);
    EXPECT_EQ(send("DELETE", "/api/team/" + team + "/user/" + blockedId + "/block", owner).status, 200);

    auto names = json::array();
    for (const auto& m : listOf(sync(owner), team))
        names.push_back(m["name"]);
    // Blocking has to remove as well as bar the return: both names are gone, and the two that stay
    // keep their order.
    EXPECT_EQ(names, (json { "Owner", "Kept" }));
    EXPECT_TRUE(sync(blocked).empty());

    // Removed without block may come back; blocked may not.
    EXPECT_EQ(send("POST", "/api/team/" + team + "/user", removed).status, 200);
    EXPECT_EQ(send("POST", "/api/team/" + team + "/user", blocked).status, 403);
    // The identity of the owner never reached the log, even through the path.
    for (const auto& line : logLines())
        EXPECT_EQ(line.find(owner), std::string::npos) << line;
}

TEST_F(EndpointTest, AUserBelongsToAtMostFiveTeams)
{
    const std::string a = newUser();
    const std::string b = newUser();
    std::vector<std::string> teams;
    for (int i = 0; i < 5; ++i)
        teams.push_back(newTeam(a, "T" + std::to_string(i)));
    EXPECT_EQ(send("POST", "/api/team", a, R"({"name":"sixth"})").status, 409);

    for (int i = 0; i < 5; ++i)
        newTeam(b, "B" + std::to_string(i));
    // Joined teams count together with owned ones: B owns five and is therefore refused a place in
    // one of A's.
    EXPECT_EQ(send("POST", "/api/team/" + teams[0] + "/user", b).status, 409);
    // After leaving one, there is room again.
    EXPECT_EQ(send("DELETE", "/api/team/" + teams[4], a).status, 200);
    // An owner cannot leave a team, so the place is freed by deleting T4. That takes A from five
    // teams to four, and one more create fits.
    EXPECT_EQ(send("POST", "/api/team", a, R"({"name":"again"})").status, 201);
}

TEST_F(EndpointTest, TeamNamesAreAtMostHundredCharacters)
{
    const std::string a = newUser();
    // Each é takes two bytes in UTF-8, so the name has 100 characters but 200 bytes; a limit
    // counted in bytes would refuse it.
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "é";
    auto created = send("POST", "/api/team", a, json { { "name", hundred } }.dump());
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(created.json()["name"], hundred);
    EXPECT_EQ(send("POST", "/api/team", a, json { { "name", hundred + "x" } }.dump()).status, 400);
    EXPECT_EQ(send("PUT", "/api/team/" + created.json()["teamHash"].get<std::string>(), a,
                   json { { "name", hundred + "x" } }.dump())
                  .status,
              400);
    EXPECT_EQ(send("POST", "/api/team", a, R"({"name":""})").status, 201);
}

TEST_F(EndpointTest, ConcurrentClientsAreAllServed)
{
    const std::string owner = newUser();
    const std::string team = newTeam(owner);
    std::vector<std::string> ids;
    // All four join before the threads start, so the threads do nothing but sync and the final
    // list is fixed at the owner plus four.
    for (int i = 0; i < 4; ++i) {
        ids.push_back(newUser("M" + std::to_string(i)));
        join(ids.back(), team);
    }
    std::atomic<int> ok { 0 };
    std::vector<std::thread> threads;
    for (const auto& id : ids) {
        threads.emplace_back([&, id] {
            for (int i = 0; i < 10; ++i) {
                // status_map is a string that itself holds JSON, hence the inner dump inside the
                // outer one. The status runs 1, 2, 3, 1 and so on as i grows.
                auto answer = send(
                    "POST", "/api/sync", id,
                    json { { "status_map", json { { team, { { "status", 1 + i % 3 }, { "ago", 0 } } } }.dump() } }
                        .dump());
                // Adds 1 for a 200 and 0 for anything else. The counter is atomic because all
                // threads write it; four threads of ten requests make the 40 expected below.
                ok += answer.status == 200;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 40);
    EXPECT_EQ(listOf(sync(owner), team).size(), 5u);
}

TEST_F(EndpointTest, IdentityIsTakenExactlyAsSentEvenWithPercentSigns)
{
    // Boards make identities from an alphabet that includes "%": "%41" must not become "A".
    const std::string encoded = "pct%41%42%43%u0044-0123456789abcdefghij";
    // The two underscores bring this to 30 characters, the shortest well-formed length, so the
    // last check gets 404 for an unknown identity and not 401 for a malformed one.
    const std::string decoded = "pctABCD-0123456789abcdefghij__";
    auto created = send("POST", "/api/user", encoded, R"({"name":"Pct","image_url":""})");
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(created.json()["hash"], encoded);
    const std::string team = newTeam(encoded);
    EXPECT_EQ(send("POST", "/api/team", encoded, R"({"name":"x"})").json()["ownerHash"], encoded);
    EXPECT_EQ(memberOf(sync(encoded), team, encoded)["name"], "Pct");
    EXPECT_EQ(send("GET", "/api/user", decoded).status, 404);
}

TEST_F(EndpointTest, IdentityWithSlashesStaysOneSegmentOfThePath)
{
    // An identity typed on the user change page may hold "/"; the board sends it as "%2F"
    // inside one segment, and it must neither split the path nor reach the log.
    const std::string owner = "owner/with/slashes#^%-0123456789abcdef";
    ASSERT_EQ(send("POST", "/api/user", owner, R"({"name":"Owner","image_url":""})").status, 201);
    const std::string team = newTeam(owner);
    // pathSegment packs the identity into one segment. The 409 below shows that the server put it
    // together again and recognised the owner.
    const std::string ownEntry = "/api/team/" + team + "/user/" + pathSegment(owner);
    EXPECT_EQ(send("DELETE", ownEntry + "/", owner).status, 409);
    EXPECT_EQ(send("DELETE", ownEntry + "/block", owner).status, 409);
    EXPECT_EQ(listOf(sync(owner), team).size(), 1u);
    // The board splits its path text at every "/", the ones of a hash included, so the
    // identity arrives over several segments; the log still must not show it.
    std::string asTheBoardWritesIt;
    // Encodes the pieces between slashes one by one and puts the slashes back: "owner", then
    // "/with", then the rest. For the last piece to is npos, so the length passed to substr is far
    // too large and is cut at the end of the string.
    for (std::size_t from = 0, to = 0; to != std::string::npos; from = to + 1) {
        to = owner.find('/', from);
        asTheBoardWritesIt += (from ? "/" : "") + pathSegment(owner.substr(from, to - from));
    }
    // The status is not checked, since only what this request leaves in the log matters here.
    send("DELETE", "/api/team/" + team + "/user/" + asTheBoardWritesIt + "/", owner);
    for (const auto& line : logLines())
        EXPECT_EQ(line.find("with/slashes"), std::string::npos) << line;
}
