// Connections: silent ones hold no thread, and the caps make room by closing the oldest idle
// connection, or refuse a new one when none is idle.
#include "ServerFixture.h"

#include "http/ConnectionLimits.h"

#include <unistd.h>

#include <vector>

using bserver::ConnectionLimits;

TEST(ConnectionLimitsTest, AtACapTheOldestIdleMakesRoomElseTheNewOneIsRefused)
{
    struct Case {
        const char* name;
        std::size_t total, perAddress;
        std::vector<const char*> first; // admitted, then made idle in this order
        const char* newcomer;
        int closedIndex; // which of `first` is closed for the newcomer; -1: none
        bool admitted;
    };
    const std::vector<Case> cases = {
        { "room left", 3, 3, { "a", "b" }, "c", -1, true },
        { "total cap: oldest idle overall", 2, 5, { "a", "b" }, "c", 0, true },
        { "address cap: that address's oldest idle", 5, 2, { "a", "b", "a" }, "a", 0, true },
        { "address cap leaves other addresses alone", 5, 1, { "a", "b" }, "b", 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionLimits limits(c.total, c.perAddress);
        std::vector<int> closed;
        std::vector<ConnectionLimits::Ticket> tickets;
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            tickets.push_back(limits.admit(c.first[i], [&closed, i] { closed.push_back(static_cast<int>(i)); }));
            ASSERT_TRUE(tickets.back());
        }
        for (const auto& ticket : tickets)
            limits.setIdle(ticket, true);
        auto newcomer = limits.admit(c.newcomer, [] {});
        EXPECT_EQ(bool(newcomer), c.admitted);
        if (c.closedIndex < 0)
            EXPECT_TRUE(closed.empty());
        else
            EXPECT_EQ(closed, std::vector<int> { c.closedIndex });
        EXPECT_LE(limits.count(), c.total);
        EXPECT_LE(limits.countFrom(c.newcomer), c.perAddress);
    }
}

TEST(ConnectionLimitsTest, BusyConnectionsAreNeverClosedAndPlacesComeBackOnRelease)
{
    ConnectionLimits limits(2, 0);
    bool closed = false;
    auto a = limits.admit("a", [&] { closed = true; });
    auto b = limits.admit("b", [&] { closed = true; });
    EXPECT_FALSE(limits.admit("c", [] {})) << "both busy: refused";
    EXPECT_FALSE(closed);
    limits.setIdle(a, true);
    limits.setIdle(a, false);
    EXPECT_FALSE(limits.admit("c", [] {})) << "idle again and then busy: not closed";
    limits.release(b);
    limits.release(b);
    EXPECT_EQ(limits.count(), 1u);
    EXPECT_TRUE(limits.admit("c", [] {}));
}

class ConnectionsTest : public ServerFixture { };

// Connections that never start TLS used to hold a worker thread each until the request limit:
// a handful of them stopped the server for everyone. They hold no thread now.
TEST_F(ConnectionsTest, SilentConnectionsDoNotKeepOthersWaiting)
{
    std::vector<int> silent;
    for (int i = 0; i < 64; ++i)
        silent.push_back(connectTcp());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(send("GET", "/api/version/app/last", std::nullopt).status, 200);
    const auto id = newUser();
    EXPECT_EQ(send("GET", "/api/user", id).status, 200);
    EXPECT_GE(m_server->connectionCount(), 64u);
    for (int sock : silent)
        ::close(sock);
}
