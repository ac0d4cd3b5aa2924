// A corpus of hostile and broken requests: bodies, paths and raw request heads. None may be
// answered with 5xx, none may stop the server, and memory stays bounded.

#include "ServerFixture.h"

#include "http/JsonInput.h"

#include <cstddef>
#include <fstream>
#include <thread>

#include <unistd.h>

using nlohmann::json;

#if defined(__SANITIZE_ADDRESS__)
#define BENCHLY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature instead. The call sits in an #if of its own because a
// preprocessor that lacks it could not parse the expression, even behind a false defined() test.
#define BENCHLY_UNDER_ASAN 1
#endif
#endif
#ifdef BENCHLY_UNDER_ASAN
// From the sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Memory the process holds, in KiB: its resident set, or under AddressSanitizer, which keeps
// freed blocks in quarantine (hundreds of MiB that resident memory would count), the heap
// blocks still allocated.
long memoryInUseKib()
{
#ifdef BENCHLY_UNDER_ASAN
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "VmRSS:     5120 kB". Cutting the 6 characters of the label leaves
        // text in which stol skips the blanks and stops before the unit, giving 5120.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
#endif
}

// Repeats open, then adds inner, then repeats close: nested("[", "]", 2) gives [[1]]. The depths
// used below keep the text under the 64 KiB body limit, so it is not refused for its size before
// it is parsed: 20,000 brackets each way make 40,001 bytes, and 8,000 levels of {"a": with their
// closing braces 48,001.
std::string nested(const std::string& open, const std::string& close, int depth, const std::string& inner = "1")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// Reads the code from the first status line only: "HTTP/1.1 " takes positions 0 to 8 and the three
// digits 9 to 11, hence the minimum of 12 characters. Text of another form gives 0, which
// expectSafe() accepts as a refusal.
int statusOf(const std::string& raw)
{
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || raw.size() < 12)
        return 0; // no answer: the server hung up
    return std::stoi(raw.substr(9, 3));
}

} // namespace

// Feeds the whole corpus to one server with one user and one team, and keeps running totals. The
// checks in expectSafe() are non-fatal, so a bad answer is reported with its input and the
// remaining inputs still run.
class BadInputCorpusTest : public ServerFixture {
protected:
    void SetUp() override
    {
        // Has to precede ServerFixture::SetUp(), which starts the server; a later change takes a
        // restart. The limit ends requests that never become complete, such as a declared length
        // of 1000000000 followed by two bytes, instead of leaving the test waiting.
        m_requestLimit = std::chrono::milliseconds(1000);
        ServerFixture::SetUp();
        id = newUser("Keep");
        team = newTeam(id, "Keep");
    }

    // One input; `mustRefuse`: it has to be answered 4xx, otherwise any answer below 500 does.
    void expectSafe(const std::string& what, int status, bool mustRefuse)
    {
        ++tried;
        if (status >= 500)
            ++serverErrors;
        EXPECT_LT(status, 500) << what;
        // Status 0, a connection closed without an answer, passes as a refusal. It passes the
        // check above as well, so whether the server survived is settled by the requests at the
        // end of the test.
        if (mustRefuse)
            EXPECT_TRUE(status == 0 || (status >= 400 && status < 500)) << what << " answered " << status;
    }

    std::string id, team;
    int tried = 0;
    int serverErrors = 0;
};

TEST_F(BadInputCorpusTest, NoBadInputIsAnsweredWith5xxOrStopsTheServer)
{
    // Read after SetUp(), so starting the server and creating the user and team do not count as
    // growth.
    const long memoryBefore = memoryInUseKib();
    const std::string teamPath = "/api/team/" + pathSegment(team);

    // Bodies that are no usable JSON object, sent to every endpoint that reads a body.
    const std::vector<std::string> brokenBodies = { "{",
                                                    "}",
                                                    "[",
                                                    "[]",
                                                    "\"text\"",
                                                    "42",
                                                    "true",
                                                    "{\"a\":}",
                                                    "{'name':'x'}",
                                                    "{\"name\":\"x\",}",
                                                    nested("[", "]", 20000),
                                                    nested("{\"a\":", "}", 8000),
                                                    std::string("\xff\xfe\xfd", 3),
                                                    "{\"name\":\"\xc0\xaf\"}",
                                                    "{\"name\":\"\xed\xa0\x80\"}",
                                                    "{\"name\":\"\\ud800\"}",
                                                    "1e999999",
                                                    "{\"name\":1e400}",
                                                    "123456789012345678901234567890123456789",
                                                    std::string(70000, ' '),
                                                    "{\"name\":\"" + std::string(70000, 'a') + "\"}",
                                                    std::string("\0", 1),
                                                    std::string("{\"name\":\"a\"}\0tail", 16),
                                                    "{\"name\":\"a\"} {\"name\":\"b\"}",
                                                    "NaN",
                                                    "Infinity",
                                                    "{\"name\":NaN}",
                                                    "\xef\xbb\xbf{}",
                                                    "{\"\":\"\"}",
                                                    nested("[", "]", 30000, "") };
    // These endpoints require particular fields, so even bodies that parse, such as [] or {"":""},
    // have to be refused. The bodies of 70,000 bytes and more exceed the size limit. Texts with a
    // NUL byte are built with an explicit length, since a plain C string would end there. 30
    // bodies on 7 endpoints make 210 requests.
    const std::vector<std::pair<std::string, std::string>> bodyEndpoints
        = { { "POST", "/api/user" }, { "PUT", "/api/user" }, { "PUT", "/api/user/telegram" },
            { "POST", "/api/team" }, { "PUT", teamPath },    { "POST", teamPath + "/status/" },
            { "POST", "/api/sync" } };
    for (const auto& [method, path] : bodyEndpoints) {
        for (const auto& body : brokenBodies)
            expectSafe(method + " " + path + " " + body.substr(0, 40), send(method, path, id, body).status, true);
    }

    // Fields of the wrong type, size or content.
    const std::vector<json> badTexts = { 5,
                                         nullptr,
                                         json::array({ "a" }),
                                         json::object({ { "a", 1 } }),
                                         true,
                                         1.5,
                                         std::string(101, 'x'),
                                         std::string("a\0b", 3),
                                         "\x1b[31mred",
                                         "line\nbreak",
                                         "tab\there",
                                         "del\x7f",
                                         std::string(5000, 'y') };
    for (const auto& bad : badTexts) {
        const auto text = bad.dump();
        expectSafe("team name " + text.substr(0, 40),
                   send("POST", "/api/team", id, json { { "name", bad } }.dump()).status, true);
        expectSafe("rename " + text.substr(0, 40), send("PUT", teamPath, id, json { { "name", bad } }.dump()).status,
                   true);
        // image_url is valid here, which leaves the name as the only reason for a refusal.
        expectSafe("user name " + text.substr(0, 40),
                   send("PUT", "/api/user", id, json { { "name", bad }, { "image_url", "" } }.dump()).status, true);
        expectSafe("telegram " + text.substr(0, 40),
                   send("PUT", "/api/user/telegram", id, json { { "telegram_id", bad } }.dump()).status, true);
    }
    // Empty names are allowed (the board shows the hash instead); they must not fail either.
    expectSafe("empty team name", send("PUT", teamPath, id, R"({"name":""})").status, false);
    expectSafe("empty user name", send("PUT", "/api/user", id, R"({"name":"","image_url":""})").status, false);
    expectSafe("unicode name", send("PUT", teamPath, id, json { { "name", "Zespół 🚀 チーム" } }.dump()).status, false);
    // Gives the team its first name back and shows that a proper rename still works after the
    // refused ones.
    EXPECT_EQ(send("PUT", teamPath, id, R"({"name":"Keep"})").status, 200);

    // Lenient number parsers take several of these for 1, among them " 1", "+1", "01" and "1 ", so
    // the text has to be matched strictly. "4", "32" and "10" are well-formed numbers that must be
    // refused all the same, and "\xd9\xa1" is the UTF-8 form of a digit one outside ASCII.
    for (const std::string status :
         { "99999999999999999999", "-1", "1.5", " 1", "01", "", "4", "32", "10", "\xd9\xa1", "1 ", "0x1", "+1", "1e0" })
        expectSafe("status " + status,
                   send("POST", teamPath + "/status/", id, json { { "user_status", status } }.dump()).status, true);
    // user_status is a string field, while the status inside status_map is a number; here a usable
    // value arrives in the wrong type.
    expectSafe("status as number", send("POST", teamPath + "/status/", id, R"({"user_status":1})").status, true);

    // status_map is a string that itself holds JSON, so a map is dumped twice, once here and once
    // within the request body. Some numbers sit at the edges of 64 bits: 18446744073709551615 is
    // the largest unsigned value and does not fit a signed one, and the smallest signed value is
    // written as a subtraction because its digits alone overflow long long. 1e30 lies beyond both.
    const std::vector<std::string> statusMaps
        = { "not json",
            "[]",
            "5",
            "null",
            nested("{\"a\":", "}", 5000),
            json { { team, { { "status", "x" }, { "ago", 1 } } } }.dump(),
            json { { team, { { "status", 1 }, { "ago", 1e30 } } } }.dump(),
            json { { team, { { "status", 1 }, { "ago", -5 } } } }.dump(),
            json { { team, { { "status", 1 }, { "ago", 1.5 } } } }.dump(),
            json { { team, { { "status", 99 }, { "ago", 1 } } } }.dump(),
            json { { team, { { "status", 1 } } } }.dump(),
            json { { team, 5 } }.dump(),
            json { { team, { { "status", 18446744073709551615ULL }, { "ago", 1 } } } }.dump(),
            json { { team, { { "status", 1 }, { "ago", -9223372036854775807LL - 1 } } } }.dump(),
            json { { std::string(300, 'h'), { { "status", 1 }, { "ago", 1 } } } }.dump() };
    for (const auto& map : statusMaps)
        expectSafe("status_map " + map.substr(0, 40),
                   send("POST", "/api/sync", id, json { { "status_map", map } }.dump()).status, false);
    // The field itself has the wrong type or is absent. Even an empty object is refused, because
    // the map has to arrive as text, as in "status_map":"{}".
    for (const auto& body : { std::string(R"({"status_map":5})"), std::string(R"({"status_map":null})"),
                              std::string(R"({"status_map":{}})"), std::string(R"({})") })
        expectSafe("sync " + body, send("POST", "/api/sync", id, body).status, true);

    // Paths: dot segments, encoded slashes and dots, empty segments, bytes that are no UTF-8,
    // very long segments, other case.
    const std::vector<std::string> paths = { "/api/team/./user",
                                             "/api/team/../user",
                                             "/api/team/%2e%2e/user",
                                             "/api/team/%2E/user",
                                             "/api/team/%2F/user",
                                             "/api/team/a%2Fb",
                                             "/api//team",
                                             "/api/team/%00",
                                             "/api/team/%ZZ",
                                             "/api/team/%",
                                             "/api/team/%C0%AF/user",
                                             "/api/team/%FF%FE",
                                             "/../../etc/passwd",
                                             "/api/user/..",
                                             "/api/user/.",
                                             "//api/user",
                                             "/API/USER",
                                             "/api/user//",
                                             "/api/team/" + std::string(8000, 'a'),
                                             "/api/team/" + std::string(8000, 'a') + "/user",
                                             "/api/team/" + pathSegment(team) + "/user/%2e%2e",
                                             "/api/team/" + pathSegment(team) + "/user/%2F/block",
                                             "/api/team/" + pathSegment(team) + "/status/%2e%2e",
                                             "/api/sync/",
                                             "/api/sync/x",
                                             "/api",
                                             "/api/",
                                             "/api/version",
                                             "/api/version/app/last/..",
                                             "/api/team/%E2%80%AE",
                                             "/api/user?name=x",
                                             "/api/%75ser",
                                             "/api/team/*",
                                             "/api/team/%2A/user" };
    // Some spellings may resolve to a real endpoint, so any answer below 500 does. The body null
    // is valid JSON but no object: a PUT that does reach /api/user with it is refused and changes
    // nothing.
    for (const auto& path : paths) {
        for (const char* method : { "GET", "POST", "PUT", "DELETE" })
            expectSafe(std::string(method) + " " + path.substr(0, 60), send(method, path, id, "null").status, false);
    }

    // Identities: too short, too long, control characters, not ASCII.
    for (const std::string& identity : { std::string(), std::string(29, 'a'), std::string(101, 'a'),
                                         std::string(4000, 'a'), std::string(40, 'a') + "\x7f",
                                         std::string(40, 'a') + "\xc3\xa9", std::string("null"), std::string(40, ' ') })
        expectSafe("identity of " + std::to_string(identity.size()) + " bytes",
                   send("POST", "/api/sync", identity, R"({"status_map":"{}"})").status, true);

    // Raw request heads the client library would not write.
    // Every head asks for the connection to end with the answer, so none waits out keep-alive.
    const std::string host = "Host: localhost\r\nConnection: close\r\n";
    // A valid identity, so that the sync requests below are judged by their framing and not turned
    // away for a missing user. Putting the line in twice gives the duplicate header case.
    const std::string idLine = "X-User-Hash: " + id + "\r\n";
    // Several heads are contradictory or unreadable about where the body ends: two different
    // lengths, a length together with chunked coding, a chunk size that is not hexadecimal (ZZ),
    // or one of 2^64 - 1 (sixteen F), where adding even 1 wraps around in 64 bits. The head with a
    // NUL in its method needs its length of 18 spelled out, or the string would end after G.
    const std::vector<std::string> raws = {
        "GET /api/version/app/last HTTP/1.1\r\n" + host + "X-Evil: a\r\n injected: b\r\n\r\n",
        "GET /api/version/app/last HTTP/1.1\r\n" + host + "X-User-Hash: a\rInjected: b\r\n\r\n",
        "GET /api/user HTTP/1.1\r\n" + host + idLine + idLine + "\r\n",
        "GET /api/user HTTP/1.1\r\n" + host + "X-User-Hash: " + id + "\r\nX-User-Hash: other-" + id + "\r\n\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Content-Length: 5\r\nContent-Length: 7\r\n\r\n12345",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Content-Length: -1\r\n\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Content-Length: 99999999999999999999\r\n\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Content-Length: 1000000000\r\n\r\n{}",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Transfer-Encoding: chunked\r\n\r\nZZ\r\nab\r\n0\r\n\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\nab\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine
            + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\n{}\n\r\n0\r\n\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Content-Encoding: br\r\nContent-Length: 4\r\n\r\nabcd",
        "GET /api/version/app/last HTTP/1.0\r\n\r\n",
        "GET /api/version/app/last\r\n\r\n",
        "GET /api/version/app/last HTTP/9.9\r\n" + host + "\r\n",
        "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n",
        "GET  /api/user  HTTP/1.1\r\n" + host + "\r\n",
        "GET /api/version/app/last HTTP/1.1\n" + host + "\n",
        std::string("G\0T / HTTP/1.1\r\n\r\n", 18),
        "\r\n\r\n\r\n",
        "GET " + std::string(9000, '/') + " HTTP/1.1\r\n" + host + "\r\n",
        "GET http://evil.example/api/user HTTP/1.1\r\n" + host + idLine + "\r\n",
        "CONNECT localhost:443 HTTP/1.1\r\n" + host + "\r\n",
        "TRACE /api/user HTTP/1.1\r\n" + host + idLine + "\r\n",
        "OPTIONS * HTTP/1.1\r\n" + host + "\r\n",
        "HEAD /api/user HTTP/1.1\r\n" + host + idLine + "\r\n",
        "GET /api/user HTTP/1.1\r\n" + host + "X-User-Hash: " + std::string(40, 'a') + "\xff\xfe\r\n\r\n",
        "GET /api/version/app/last HTTP/1.1\r\n" + host + "Range: bytes=0-1,2-3,4-5\r\n\r\n",
        "GET /api/version/app/last HTTP/1.1\r\n" + host + "Expect: 100-continue\r\n\r\n",
        "POST /api/sync HTTP/1.1\r\n" + host + idLine + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n{}",
        "GET /api/version/app/last HTTP/1.1\r\n" + host + "Accept-Encoding: " + std::string(5000, 'x') + "\r\n\r\n",
    };
    for (const auto& raw : raws) {
        const std::string answer = sendRaw(raw);
        expectSafe("raw " + raw.substr(0, 50), statusOf(answer), false);
    }

    // Many connections at once, each with a request.
    std::vector<std::thread> clients;
    // The threads count in an atomic of their own because tried and serverErrors are plain
    // integers, which expectSafe() would change from several threads at once. The totals are
    // brought up to date after the join.
    std::atomic<int> clientErrors { 0 };
    for (int i = 0; i < 24; ++i) {
        clients.emplace_back([&] {
            const std::string answer = sendRaw("GET /api/version/app/last HTTP/1.1\r\n" + host + "\r\n");
            const int status = statusOf(answer);
            if (status >= 500)
                ++clientErrors;
        });
    }
    // Joining has to come before the vector, host and clientErrors go away: the threads refer to
    // the latter two, and destroying a thread that is still joinable ends the program.
    for (auto& client : clients)
        client.join();
    tried += 24;
    serverErrors += clientErrors;
    EXPECT_EQ(clientErrors, 0);

    // Still serving, the team intact, memory bounded.
    EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
    // The user created the team and nobody else joined, so exactly one member shows that the
    // inputs above neither deleted the team nor changed who is in it.
    const auto list = listOf(sync(id), team);
    EXPECT_EQ(list.size(), 1u);
    // Signed, because memory in use may also have fallen; a negative growth passes.
    const long grown = memoryInUseKib() - memoryBefore;
    EXPECT_LT(grown, 64 * 1024) << "memory in use grew by " << grown << " KiB";
    // Notices a corpus that shrinks or a loop that no longer runs; the broken bodies alone
    // contribute 210.
    EXPECT_GE(tried, 200);
    std::printf("bad inputs tried: %d, answered 5xx: %d, memory in use grown by %ld KiB\n", tried, serverErrors, grown);
}
