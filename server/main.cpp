// benchly-server: command line, signals, and the wiring of storage, rules and HTTPS front.
#include "BenchlyVersion.h"
#include "config/DevCertificate.h"
#include "config/ServerOptions.h"
#include "http/HttpServer.h"
#include "service/TeamService.h"
#include "storage/PostgresConnector.h"
#include "storage/PostgresReads.h"
#include "storage/PostgresStorage.h"
#include "storage/SqliteStorage.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

namespace {

// Every connection is a file descriptor: take all the system allows this process, rather than
// the soft limit meant for interactive programs.
void raiseOpenFileLimit()
{
    // A failure here is ignored: the server then runs with the soft limit it was given.
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

// Exit codes: 2 for a command line that is refused, 1 for an exception during setup or running, 0
// after help, version or an orderly stop. Options are parsed before signals or storage are
// touched, so help and version have no side effects.
int main(int argc, char** argv)
{
    using namespace bserver;
    ServerOptions options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), BENCHLY_VERSION);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchly-server: %s\n\n%s", e.what(), usageText(BENCHLY_VERSION).c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", usageText(BENCHLY_VERSION).c_str());
        return 0;
    }
    if (options.version) {
        std::printf("benchly-server %s\n%s", BENCHLY_VERSION, BENCHLY_COPYRIGHT_NOTICE);
        return 0;
    }

    // SIGINT, SIGTERM and SIGHUP are taken by sigwait below; every thread started later
    // inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // A blocked signal stays pending, so one that arrives during startup is not lost: the first
    // sigwait picks it up.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed raises SIGPIPE, which would end the process;
    // ignored, it becomes an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);
    raiseOpenFileLimit();

    try {
        if (!options.devCertDir.empty()) {
            // The generated pair replaces any certificate and key paths in the options, so the
            // code below needs no separate case for it.
            auto files = ensureDevCertificate(options.devCertDir);
            options.certFile = files.certFile;
            options.keyFile = files.keyFile;
        }
        std::unique_ptr<Storage> storage;
        std::string database;
        const bool postgres = PostgresStorage::isDatabaseUri(options.dbFile);
        if (postgres) {
            // Every user can read a process's command line.
            if (PostgresConnector::carriesPassword(options.dbFile)) {
                std::fprintf(stderr,
                             "benchly-server: --db: the URI holds a password, which every user of this machine can "
                             "read; give it in --db-password-file FILE or in libpq's password file (PGPASSFILE)\n");
                return 2;
            }
            const std::string password
                = options.dbPasswordFile.empty() ? std::string() : readPasswordFile(options.dbPasswordFile);
            storage = std::make_unique<PostgresStorage>(PostgresConnector(options.dbFile, password));
            // This text ends up in the startup message, hence the redacted form of the URI.
            database = PostgresStorage::redactedUri(options.dbFile);
        } else {
            auto dbDir = std::filesystem::path(options.dbFile).parent_path();
            // A bare file name such as "teams.db" has an empty parent path, and create_directories
            // fails on an empty path.
            if (!dbDir.empty())
                std::filesystem::create_directories(dbDir);
            storage = std::make_unique<SqliteStorage>(options.dbFile);
            database = options.dbFile;
        }
        ServiceSettings settings;
        settings.versionApp = options.versionApp;
        // Seconds on the command line, thousandths in the service: 90 becomes 90,000.
        settings.noConnectionAfter = options.noConnectionAfterSeconds * 1000;
        settings.overtimeAfter = options.overtimeAfterSeconds * 1000;
        // The service works on the storage by reference, so `storage` is declared first and
        // destroyed last; the server, declared after both, goes before them.
        TeamService service(*storage, settings);
        HttpServerConfig config;
        config.host = options.host;
        config.port = options.port;
        config.certFile = options.certFile;
        config.keyFile = options.keyFile;
        // The development certificate names localhost, and a browser would take the header for
        // every server on localhost, whatever its port.
        config.strictTransportSecurity = options.devCertDir.empty();
        // Zero or less leaves the number to storageThreads(), which is told the kind of database.
        // hardware_concurrency() may itself return 0 when the count is unknown.
        config.threads
            = options.threads > 0 ? options.threads : storageThreads(postgres, std::thread::hardware_concurrency());
        config.ioThreads = options.ioThreads;
        config.maxConnections = static_cast<std::size_t>(options.maxConnections);
        config.maxConnectionsPerAddress = static_cast<std::size_t>(options.maxConnectionsPerAddress);
        config.handshakeLimit = std::chrono::seconds(options.handshakeTimeoutSeconds);
        config.idleLimit = std::chrono::seconds(options.idleTimeoutSeconds);
        config.identityRequestsPerMinute = options.identityRequestsPerMinute;
        config.addressRequestsPerMinute = options.addressRequestsPerMinute;
        config.usersPerAddressPerHour = options.usersPerAddressPerHour;
        config.ipv6Prefix = options.ipv6Prefix;
        config.connectionsPerAddressPerMinute = options.connectionsPerAddressPerMinute;
        config.handshakesPerAddressPerMinute = options.handshakesPerAddressPerMinute;
        // MiB to bytes, with the cast first so that the product is computed in size_t: 2048 gives
        // 2,147,483,648, more than a 32-bit int holds.
        config.requestMemory = static_cast<std::size_t>(options.requestMemoryMiB) * 1024 * 1024;
        if (postgres) {
            // The cast holds because `postgres` is the same flag that chose PostgresStorage above.
            // With SQLite, awaitedReads stays as the config initialises it.
            auto& pg = static_cast<PostgresStorage&>(*storage);
            // The lambda keeps a reference to the storage object, which outlives the server
            // holding this config.
            config.awaitedReads = [&pg](const auto& io, const auto& blocking, int lanes) {
                return std::make_unique<PostgresReads>(pg, io, blocking, lanes);
            };
        }
        HttpServer server(service, config);
        server.start();
        // The port is asked of the running server, not taken from the options, so this must come
        // after start().
        std::fprintf(stderr, "benchly-server listening on https://%s:%d (database %s)\n", options.host.c_str(),
                     server.port(), database.c_str());

        // SIGHUP: the certificate and key are read again (renewed by certbot, say) for new
        // connections; those under way keep theirs.
        for (;;) {
            int received = 0;
            // Signals are received here as plain return values, not in a handler, so the reload
            // below may allocate, read files and throw.
            sigwait(&signals, &received);
            if (received != SIGHUP)
                break;
            // A failed reload is caught inside the loop; reaching the outer catch would end the
            // server with exit code 1.
            try {
                // Run again before the reload so that the files are in place when they are read.
                // The returned paths are dropped: the ones set at startup stay in force.
                if (!options.devCertDir.empty())
                    ensureDevCertificate(options.devCertDir);
                server.reloadCertificate();
                std::fprintf(stderr, "benchly-server: certificate %s reloaded\n", options.certFile.c_str());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "benchly-server: %s; the certificate in use stays\n", e.what());
            }
        }
        server.stop();
        std::fprintf(stderr, "benchly-server stopped\n");
    } catch (const std::exception& e) {
        // By now the server, service and storage have been destroyed by unwinding, whichever of
        // them existed when the exception was thrown.
        std::fprintf(stderr, "benchly-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
