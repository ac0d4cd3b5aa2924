#pragma once

#include "storage/AwaitedReads.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace bserver {

struct HttpServerConfig {
    std::string host = "127.0.0.1";
    // 0 picks a free port; HttpServer::port() tells which.
    int port = 8443;
    // PEM certificate (chain) and private key for TLS.
    std::string certFile;
    std::string keyFile;
    // Every answer tells browsers to come back over https only, for a year
    // ("Strict-Transport-Security").
    bool strictTransportSecurity = true;
    // Threads that accept, shake hands, read and write; 0: one per core. A connection holds
    // none of them while it waits.
    int ioThreads = 0;
    // Threads that run the storage work of requests (SQLite, PostgreSQL), so that no I/O
    // thread ever waits on the database. Requests queue for them; the queue is bounded by
    // the connection caps, one request per connection at a time.
    int threads = 16;

    // Deadlines. Each bounds one stage of a connection, counted from the stage's start.
    // Longest a client may take over its TLS handshake (from its connection), over the head
    // of a request (from its first byte), over the body (from the end of the head), and over
    // taking an answer; longest a connection may wait for its next request.
    std::chrono::milliseconds handshakeLimit { 10'000 };
    std::chrono::milliseconds headLimit { 10'000 };
    std::chrono::milliseconds bodyLimit { 30'000 };
    std::chrono::milliseconds writeLimit { 30'000 };
    std::chrono::milliseconds idleLimit { 5'000 };
    // Over all of these: longest a client may take over its TLS handshake, and over sending one
    // request (head and body, from its first byte).
    std::chrono::milliseconds requestLimit { 30'000 };
    // A board gives up on an answer after 3 s: a request whose storage work has not started
    // by then is answered 503 without running it, so a backlog drains instead of growing.
    std::chrono::milliseconds answerBudget { 3'000 };
    // Longest stop() waits for the requests under way to be answered.
    std::chrono::milliseconds stopGrace { 5'000 };

    // The per-address limits below count an IPv6 peer by its network of this many bits, an
    // IPv4 peer (also mapped into IPv6) by its address (AddressKey); 128: every IPv6 address
    // on its own.
    int ipv6Prefix = 64;
    // New connections, and TLS handshakes, one address may start in a minute (as many at once,
    // earned back evenly); past them a connection is closed at once. A board starts two a
    // minute. 0: no limit.
    int connectionsPerAddressPerMinute = 6'000;
    int handshakesPerAddressPerMinute = 3'000;

    // Connections held at once, in total and from one address; 0: no cap. At a cap a new
    // connection takes the place of the oldest idle one (waiting for its handshake or its
    // next request), or is refused (closed at once) when none is idle (ConnectionLimits).
    std::size_t maxConnections = 20'000;
    std::size_t maxConnectionsPerAddress = 1'000;
    // Bytes the requests in flight may hold together in their read buffers and bodies (one
    // holds at most about 200 KiB, a board's about 1 KiB); past it a request is answered 503
    // and its connection ends. 0: no budget.
    std::size_t requestMemory = 64 * 1024 * 1024;

    // Requests one identity, and one address, may send at once, earned back evenly over a
    // minute; past that the answer is 429 with "Retry-After". A board refreshing every minute
    // sends two a minute, a person clicking a few more. 0: no limit.
    int identityRequestsPerMinute = 300;
    int addressRequestsPerMinute = 1200;
    // Users one address may create within an hour (earned back evenly). 0: no limit.
    int usersPerAddressPerHour = 30;
    // Makes the storage's awaited reads, for a back end that has them: requests that mostly
    // read are then first tried on the I/O threads (see AwaitedReads), with one lane for every
    // two I/O threads (a lane's database process then has about as much to do as the two).
    // Empty: every request's storage work runs on the storage threads.
    AwaitedReadsFactory awaitedReads;
    // Receives one line per request; empty means standard error.
    std::function<void(const std::string&)> logSink;
};

} // namespace bserver
