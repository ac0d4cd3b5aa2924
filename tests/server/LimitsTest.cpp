// Rate limits: per identity, per address, and users created per address; 429 with
// "Retry-After" once spent; everything answered carries "Cache-Control: no-store".

#include "ServerFixture.h"

#include "http/AddressKey.h"
#include "http/RateLimiter.h"

#include <openssl/ssl.h>
#include <unistd.h>

using nlohmann::json;

TEST(RateLimiterTest, SpendsItsCapacityThenEarnsItBackEvenly)
{
    auto now = std::chrono::steady_clock::time_point {} + std::chrono::hours(1);
    bserver::RateLimiter limiter(3, std::chrono::minutes(1), 100, [&] { return now; });
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(limiter.take("a")) << i;
    auto retry = limiter.take("a");
    ASSERT_TRUE(retry);
    EXPECT_EQ(*retry, 20); // one request earned back every 20 s
    EXPECT_FALSE(limiter.take("b")) << "keys do not share buckets";
    now += std::chrono::seconds(20);
    EXPECT_FALSE(limiter.take("a"));
    EXPECT_TRUE(limiter.take("a"));
}

TEST(RateLimiterTest, ZeroCapacityLetsEverythingThroughAndKeysStayBounded)
{
    bserver::RateLimiter off(0, std::chrono::minutes(1));
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(off.take("a"));

    auto now = std::chrono::steady_clock::time_point {} + std::chrono::hours(1);
    bserver::RateLimiter limiter(2, std::chrono::minutes(1), 10, [&] { return now; });
    // Far more keys than the limit: the map is pruned, never grows past it, and still limits.
    for (int i = 0; i < 1000; ++i)
        limiter.take("key" + std::to_string(i));
    EXPECT_FALSE(limiter.take("x"));
    EXPECT_FALSE(limiter.take("x"));
    EXPECT_TRUE(limiter.take("x"));
}

TEST(AddressKeyTest, IPv6CountsByItsNetworkAndMappedIPv4AsIPv4)
{
    struct Case {
        const char* address;
        int prefix;
        const char* key;
    };
    const Case cases[] = {
        { "203.0.113.7", 64, "203.0.113.7" },
        { "::ffff:203.0.113.7", 64, "203.0.113.7" },
        { "2001:db8:1:2:aaaa:bbbb:cccc:dddd", 64, "2001:db8:1:2::/64" },
        { "2001:db8:1:2::1", 64, "2001:db8:1:2::/64" },
        { "2001:db8:1:3::1", 64, "2001:db8:1:3::/64" },
        { "2001:db8:1:2:3:4:5:6", 56, "2001:db8:1::/56" },
        { "2001:db8:1:2ff:3:4:5:6", 60, "2001:db8:1:2f0::/60" },
        { "2001:db8::1", 128, "2001:db8::1" },
        { "::1", 64, "::/64" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bserver::AddressKey::of(boost::asio::ip::make_address(c.address), c.prefix), c.key)
            << c.address << "/" << c.prefix;
}

class LimitsTest : public ServerFixture {
protected:
    // Whether a new connection gets through a TLS handshake.
    bool shakesHands()
    {
        int sock = connectTcp();
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, sock);
        const bool done = SSL_connect(ssl) == 1;
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        ::close(sock);
        return done;
    }
};

TEST_F(LimitsTest, NewConnectionsAndHandshakesOfOneAddressAreRateLimited)
{
    m_handshakesPerMinute = 3;
    restart();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shakesHands()) << i;
    EXPECT_FALSE(shakesHands());

    // Connections are counted on their own, before any handshake: the fourth is closed at once.
    m_handshakesPerMinute = 0;
    m_connectionsPerMinute = 3;
    restart();
    std::vector<int> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(connectTcp());
    const int refused = connectTcp();
    char byte = 0;
    EXPECT_EQ(::recv(refused, &byte, 1, 0), 0) << "closed without a word";
    for (int sock : held)
        ::close(sock);
    ::close(refused);
}

// A board refreshes once a minute (a sync) and a person clicks now and then: the defaults leave
// an hour of that far below the limits.
TEST_F(LimitsTest, DefaultsLeaveABoardAndAClickingPersonAlone)
{
    bserver::HttpServerConfig defaults;
    const int perMinuteOfBoard = 1 /* sync */ + 1 /* status post */ + 10 /* a burst of clicks */;
    EXPECT_GT(defaults.identityRequestsPerMinute, 10 * perMinuteOfBoard);
    EXPECT_GT(defaults.addressRequestsPerMinute, defaults.identityRequestsPerMinute);
    EXPECT_GE(defaults.usersPerAddressPerHour, 10);

    m_identityPerMinute = defaults.identityRequestsPerMinute;
    m_addressPerMinute = defaults.addressRequestsPerMinute;
    m_usersPerHour = defaults.usersPerAddressPerHour;
    restart();
    const auto id = newUser();
    const auto team = newTeam(id);
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(send("POST", "/api/sync", id, R"({"status_map":"{}"})").status, 200) << i;
        ASSERT_EQ(send("POST", "/api/team/" + pathSegment(team) + "/status/", id, R"({"user_status":"1"})").status,
                  200);
    }
}

TEST_F(LimitsTest, AnIdentityPastItsLimitGets429WithRetryAfter)
{
    m_identityPerMinute = 5;
    restart();
    const auto id = newUser(); // one request
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(send("POST", "/api/sync", id, R"({"status_map":"{}"})").status, 200) << i;
    const Answer refused = send("POST", "/api/sync", id, R"({"status_map":"{}"})");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error"], "too many requests");
    ASSERT_FALSE(refused.retryAfter.empty());
    EXPECT_GE(std::stoi(refused.retryAfter), 1);
    EXPECT_LE(std::stoi(refused.retryAfter), 60);
    // Others are not held back by it.
    const auto other = newUser();
    EXPECT_EQ(send("GET", "/api/user", other).status, 200);
}

TEST_F(LimitsTest, AnAddressPastItsLimitGets429EvenWithFreshIdentities)
{
    m_addressPerMinute = 6;
    restart();
    int answered = 0;
    Answer last;
    for (int i = 0; i < 10; ++i) {
        last = send("GET", "/api/version/app/last", "fresh-identity-" + std::to_string(i) + std::string(30, 'x'));
        answered += last.status == 200;
    }
    EXPECT_EQ(answered, 6);
    EXPECT_EQ(last.status, 429);
    EXPECT_FALSE(last.retryAfter.empty());
}

TEST_F(LimitsTest, UsersCreatedPerAddressAreCappedButExistingOnesMayPostAgain)
{
    m_usersPerHour = 3;
    restart();
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(newUser("U" + std::to_string(i)));
    const Answer refused
        = send("POST", "/api/user", "one-too-many-" + std::string(30, 'z'), R"({"name":"Z","image_url":""})");
    EXPECT_EQ(refused.status, 429);
    ASSERT_FALSE(refused.retryAfter.empty());
    EXPECT_GE(std::stoi(refused.retryAfter), 60 * 60 / 3 - 1); // one creation earned back per 20 minutes
    EXPECT_EQ(send("GET", "/api/user", "one-too-many-" + std::string(30, 'z')).status, 404) << "nothing was created";
    // Posting an identity that exists creates nothing, so it is not refused.
    EXPECT_EQ(send("POST", "/api/user", ids[0], R"({"name":"U0","image_url":""})").status, 201);
}

// A request with a body that is refused by the limit ends its connection: the unread body must
// not be read as a request of its own.
TEST_F(LimitsTest, ARefusedRequestWithABodyEndsItsConnection)
{
    m_addressPerMinute = 1;
    restart();
    const std::string smuggled = "GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\n\r\n";
    const std::string head = "POST /api/sync HTTP/1.1\r\nHost: localhost\r\nContent-Length: "
        + std::to_string(smuggled.size()) + "\r\n\r\n";
    sendRaw("GET /api/version/app/last HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    const std::string answer = sendRaw(head + smuggled);
    EXPECT_EQ(answer.rfind("HTTP/1.1 429 ", 0), 0u) << answer;
    EXPECT_NE(answer.find("Retry-After: "), std::string::npos);
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "the body was answered as a request: " << answer;
}

// A second server on a port that one already serves must fail to start, not share the port
// and answer half the requests from another database.
TEST_F(LimitsTest, ASecondServerCannotTakeAPortInUse)
{
    bserver::HttpServerConfig config;
    config.host = "127.0.0.1";
    config.port = m_server->port();
    config.certFile = m_certFile;
    config.keyFile = m_keyFile;
    bserver::HttpServer second(*m_service, config);
    EXPECT_THROW(second.start(), std::runtime_error);
    EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
}
