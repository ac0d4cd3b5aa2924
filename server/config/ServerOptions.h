#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bserver {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8443;
    // An SQLite file, or a postgresql:// (postgres://) URI; empty: defaultDataDir()/benchly.sqlite
    std::string dbFile;
    // A file holding the PostgreSQL password (a password on the command line shows in the
    // process list); empty: libpq's own password file (PGPASSFILE, ~/.pgpass).
    std::string dbPasswordFile;
    std::string certFile;
    std::string keyFile;
    std::string devCertDir;
    std::string versionApp;
    long long noConnectionAfterSeconds = 3 * 60;
    long long overtimeAfterSeconds = 8 * 60 * 60;
    // Storage threads (0: by the database, storageThreads()), and I/O threads (0: one per core).
    int threads = 0;
    int ioThreads = 0;
    // Connections held at once, in total and from one address (0: no cap).
    int maxConnections = 20'000;
    int maxConnectionsPerAddress = 1'000;
    // Longest a connection may take over its TLS handshake, and wait for its next request.
    int handshakeTimeoutSeconds = 10;
    int idleTimeoutSeconds = 5;
    int identityRequestsPerMinute = 300;
    int addressRequestsPerMinute = 1200;
    int usersPerAddressPerHour = 30;
    // Per-address limits count IPv6 peers by networks of this many bits.
    int ipv6Prefix = 64;
    // New connections and TLS handshakes one address may start per minute (0: no limit).
    int connectionsPerAddressPerMinute = 6'000;
    int handshakesPerAddressPerMinute = 3'000;
    // MiB the requests in flight may hold together (0: no budget).
    int requestMemoryMiB = 64;
    bool help = false;
    bool version = false;
};

// The user's data folder for the server: $XDG_DATA_HOME/benchly-server, or
// ~/.local/share/benchly-server.
std::string defaultDataDir();

std::string usageText(const std::string& versionApp);

// Storage threads when none are asked for: PostgreSQL waits on the network, so many threads
// keep it busy; SQLite works on this machine's cores, where more threads than these only
// take turns.
int storageThreads(bool postgres, unsigned cores);

// The password held in `path`: its first line. Throws std::invalid_argument when the file
// cannot be read, is empty, or is readable by every user.
std::string readPasswordFile(const std::string& path);

// Parses the arguments (without the program name). Throws std::invalid_argument with a
// message fit for the user on an unknown option, a missing or bad value, or a missing
// --cert/--key without --dev-cert.
ServerOptions parseOptions(const std::vector<std::string>& args, const std::string& defaultVersionApp);

} // namespace bserver
