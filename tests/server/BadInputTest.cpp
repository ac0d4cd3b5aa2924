// Bad request bodies: every one answers 400 with {"error": ...} and changes nothing.
#include "ServerFixture.h"

#include "http/JsonInput.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using nlohmann::json;

class BadInputTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        id = newUser("Keep");
        team = newTeam(id, "Keep");
    }
    std::string id, team;
};

TEST_F(BadInputTest, MalformedWrongTypedOrMissingFieldsAnswer400)
{
    const std::string statusPath = "/api/team/" + team + "/status/";
    struct Case {
        std::string method, path, body;
    };
    const std::vector<Case> cases = {
        { "POST", "/api/user", "{" },
        { "POST", "/api/user", R"({"name":"x"})" },
        { "POST", "/api/user", R"({"name":1,"image_url":""})" },
        { "POST", "/api/user", R"(["name"])" },
        { "PUT", "/api/user", R"({"name":"x","image_url":null})" },
        { "PUT", "/api/user", "null" },
        { "PUT", "/api/user/telegram", R"({"telegram_id":123})" },
        { "PUT", "/api/user/telegram", R"({"chat":"1"})" },
        { "POST", "/api/team", R"({"name":["a"]})" },
        { "POST", "/api/team", "{}" },
        { "PUT", "/api/team/" + team, R"({"title":"x"})" },
        { "POST", "/api/team/" + team + "/user", "{\"a\":" },
        { "DELETE", "/api/team/" + team, "nul" },
        { "POST", statusPath, "{}" },
        { "POST", statusPath, R"({"user_status":null})" },
        { "POST", "/api/sync", "{}" },
        { "POST", "/api/sync", R"({"status_map":{}})" },
        { "POST", "/api/sync", R"({"status_map":"{"})" },
        { "POST", "/api/sync", R"({"status_map":"[]"})" },
        { "POST", "/api/sync", json { { "status_map", json { { team, 1 } }.dump() } }.dump() },
        { "POST", "/api/sync", json { { "status_map", json { { team, { { "status", 1 } } } }.dump() } }.dump() },
        { "POST", "/api/sync",
          json { { "status_map", json { { team, { { "status", "1" }, { "ago", 0 } } } }.dump() } }.dump() },
        { "POST", "/api/sync",
          json { { "status_map", json { { team, { { "status", 1 }, { "ago", 1.5 } } } }.dump() } }.dump() },
        // Invalid UTF-8: a lone continuation byte, an overlong "/", a UTF-16 surrogate.
        { "POST", "/api/team", "{\"name\":\"\x80\"}" },
        { "POST", "/api/team", "{\"name\":\"\xc0\xaf\"}" },
        { "PUT", "/api/user", "{\"name\":\"\xed\xa0\x80\",\"image_url\":\"\"}" },
        { "POST", "/api/sync", "{\"status_map\":\"{}\"}\xff" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path + " " + c.body);
        auto answer = send(c.method, c.path, id, c.body);
        EXPECT_EQ(answer.status, 400);
        EXPECT_TRUE(answer.json()["error"].is_string());
    }
    // Nothing of it was stored.
    auto teams = sync(id);
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0]["team"]["name"], "Keep");
    EXPECT_EQ(listOf(teams, team)[0]["name"], "Keep");
    EXPECT_EQ(listOf(teams, team)[0]["status"], 0);
}

TEST_F(BadInputTest, BodiesOverSixtyFourKibibytesAnswer400)
{
    // Just at the limit a body is read (and judged on its content) ...
    std::string padded = R"({"name":"fits","image_url":")";
    padded += std::string(bserver::kMaxBodyBytes - padded.size() - 2, ' ') + "\"}";
    ASSERT_EQ(padded.size(), bserver::kMaxBodyBytes);
    auto atLimit = send("PUT", "/api/user", id, padded);
    EXPECT_EQ(atLimit.status, 400);
    EXPECT_NE(atLimit.json()["error"].get<std::string>().find("image_url"), std::string::npos);
    // ... one byte more is refused as such, declared length or chunked.
    std::string big = R"({"status_map":"{}","pad":")" + std::string(bserver::kMaxBodyBytes, 'a') + "\"}";
    auto answer = send("POST", "/api/sync", id, big);
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.json()["error"].get<std::string>().find("64 KiB"), std::string::npos);

    httplib::SSLClient client("localhost", m_server->port());
    client.set_ca_cert_path(m_certFile);
    client.enable_server_certificate_verification(true);
    std::size_t sent = 0;
    auto chunked = client.Post(
        "/api/sync", httplib::Headers { { "X-User-Hash", id } },
        [&](size_t, httplib::DataSink& sink) {
            if (sent < big.size()) {
                std::size_t n = std::min<std::size_t>(4096, big.size() - sent);
                sink.write(big.data() + sent, n);
                sent += n;
            } else {
                sink.done();
            }
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked) << httplib::to_string(chunked.error());
    EXPECT_EQ(chunked->status, 400);
    EXPECT_EQ(chunked->get_header_value("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(BadInputTest, TextThatLooksLikeSqlIsStoredAsText)
{
    const std::string name = "x'); DROP TABLE teams; --";
    auto answer = send("PUT", "/api/team/" + team, id, json { { "name", name } }.dump());
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(sync(id)[0]["team"]["name"], name);
    EXPECT_EQ(send("POST", "/api/team/x'%20OR%20'1'='1/user", newUser()).status, 404);
}

TEST_F(BadInputTest, UnreadableRequestEndsItsConnectionAndItsHeadersStayOutOfTheLog)
{
    // The library cannot read a request with an unknown method. What follows it on the
    // connection is its own header lines, not requests: read as such, the line
    // "X-User-Hash:<identity>" would be answered and logged as a request of its own.
    const std::string answer = sendRaw("FOO /api/sync HTTP/1.1\r\nHost: localhost\r\nX-User-Hash:" + id + "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("application/json; charset=utf-8"), std::string::npos) << answer;
    std::size_t answers = 0;
    for (auto at = answer.find("HTTP/1.1 "); at != std::string::npos; at = answer.find("HTTP/1.1 ", at + 1))
        ++answers;
    EXPECT_EQ(answers, 1u) << answer;
    for (const auto& line : logLines())
        EXPECT_EQ(line.find(id), std::string::npos) << line;
}

TEST_F(BadInputTest, RequestHeadsOverSixtyFourKibibytesAreRefused)
{
    // Each header line is short enough for the library; together they pass 64 KiB. An
    // unbounded head would let one request take as much memory as its sender likes.
    std::string head = "GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\n";
    for (int i = 0; head.size() <= bserver::kMaxBodyBytes; ++i)
        head += "X-Pad-" + std::to_string(i) + ": " + std::string(4000, 'p') + "\r\n";
    const std::string answer = sendRaw(head + "\r\n");
    // Refused with 400, or cut off when the unread rest resets the connection; never served.
    EXPECT_EQ(answer.find("HTTP/1.1 200"), std::string::npos) << answer.substr(0, 200);
    EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
}

TEST_F(BadInputTest, ClientsSlowerThanTheRequestLimitAreCutOff)
{
    // A client that sends a byte now and then would otherwise hold a worker thread for as
    // long as it likes; a few such clients would stop the server for everyone.
    m_requestLimit = std::chrono::milliseconds(300);
    restart();
    using std::chrono::milliseconds;
    std::string head = "GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\n";
    for (int i = 0; i < 10; ++i)
        head += "X-Pad: p\r\n";
    EXPECT_EQ(sendRaw(head + "\r\n", 8, milliseconds(100)).find("HTTP/1.1 200"), std::string::npos);

    // The same for a TLS handshake sent a byte at a time: a record header announcing 512
    // bytes, then its bytes one by one.
    int sock = connectTcp();
    const std::string record = std::string("\x16\x03\x01\x02\x00", 5) + std::string(512, '\x01');
    bool cutOff = false;
    for (std::size_t i = 0; i < 30 && !cutOff; ++i) {
        cutOff = ::send(sock, &record[i], 1, MSG_NOSIGNAL) != 1;
        std::this_thread::sleep_for(milliseconds(100));
        pollfd pfd { sock, POLLIN, 0 };
        char byte = 0;
        cutOff = cutOff || (::poll(&pfd, 1, 0) == 1 && ::recv(sock, &byte, 1, MSG_DONTWAIT) <= 0);
    }
    ::close(sock);
    EXPECT_TRUE(cutOff);

    // Clients at a normal pace are served.
    EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
}
