/*
 * Runs a throwaway PostgreSQL server for the tests through initdb and pg_ctl. The first successful
 * shared() call finds the programs and builds the one cluster that later calls get; without the
 * programs it gives null and a reason. Construction goes from temporary folder to initdb to port
 * to start(), each step needing the one before. The port is kept, so addresses from uri() stay
 * valid across stop() and start(). createDatabase() gives each caller a database of its own, and
 * destruction stops the server before removing its folder.
 */
#include "PostgresCluster.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The folder holding initdb and pg_ctl: $BENCHLY_PG_BINDIR, else the newest of Debian's
// /usr/lib/postgresql/<version>/bin.
fs::path findBinDir()
{
    auto usable = [](const fs::path& dir) { return fs::exists(dir / "initdb") && fs::exists(dir / "pg_ctl"); };
    // A folder named by the variable is final: if it lacks either program the result is empty,
    // with no search elsewhere. An empty value counts as unset.
    if (const char* env = std::getenv("BENCHLY_PG_BINDIR"); env && *env)
        return usable(env) ? fs::path(env) : fs::path();
    fs::path best;
    std::error_code ec;
    // With the error code a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        auto bin = entry.path() / "bin";
        if (usable(bin) && (best.empty() || bin > best))
            best = bin;
    }
    return best;
}

// Binding to port 0 lets the kernel choose a free port, and getsockname writes the choice back
// into addr. The socket is closed before returning so that PostgreSQL can bind the port itself.
int freeLoopbackPort()
{
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    socklen_t length = sizeof addr;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(sock);
        throw std::runtime_error("no free loopback port");
    }
    ::close(sock);
    return ntohs(addr.sin_port);
}

} // namespace

PostgresCluster* PostgresCluster::shared(std::string* why)
{
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string missing;
    // A failed search is remembered in missing and not repeated. If the constructor throws, both
    // stay empty and the next call tries again.
    if (!cluster && missing.empty()) {
        auto bin = findBinDir();
        if (bin.empty())
            missing = "PostgreSQL server programs (initdb, pg_ctl) are not installed";
        else
            cluster.reset(new PostgresCluster(bin));
    }
    if (why)
        *why = missing;
    // The static pointer keeps ownership, so callers must not delete the cluster; it goes when the
    // process exits.
    return cluster.get();
}

// If a step throws, the destructor does not run, so the folder stays and the log named in the
// message can still be read.
PostgresCluster::PostgresCluster(fs::path binDir)
    : m_binDir(std::move(binDir))
{
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "benchly-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_dir = pattern;
    fs::create_directories(m_dir / "sock");
    if (::geteuid() == 0) {
        // PostgreSQL will not run as root: the cluster belongs to "nobody".
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            throw std::runtime_error("no user \"nobody\" to run PostgreSQL as");
        for (const auto& path : { m_dir, m_dir / "sock" })
            if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                throw std::runtime_error("cannot hand " + path.string() + " to nobody");
        fs::permissions(m_dir, fs::perms::owner_all);
    }
    // "trust" asks for no password, which is why uri() carries none; "-U" makes benchly the
    // superuser, who may create databases.
    if (run({ "initdb", "-D", (m_dir / "data").string(), "-A", "trust", "-U", "benchly", "-E", "UTF8", "--locale=C",
              "--no-sync" })
        != 0)
        throw std::runtime_error("initdb failed; see " + (m_dir / "log").string());
    m_port = freeLoopbackPort();
    start();
}

PostgresCluster::~PostgresCluster()
{
    stop();
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

// Runs one of the PostgreSQL programs, named by args[0], and waits for it. Returns its exit code,
// 127 if it could not be executed, or -1 if a signal ended it. args must not be empty.
int PostgresCluster::run(const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    if (::geteuid() == 0)
        argv = { "/usr/sbin/runuser", "-u", "nobody", "--" };
    argv.push_back((m_binDir / args[0]).string());
    argv.insert(argv.end(), args.begin() + 1, args.end());
    pid_t child = ::fork();
    if (child == 0) {
        int log = ::open((m_dir / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::chdir(m_dir.c_str());
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        // execv needs the closing null. If it fails, _exit ends the child without exit handlers,
        // which could otherwise destroy the parent's cluster from here.
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PostgresCluster::start()
{
    if (m_running)
        return;
    // All of this goes to the server as the single value of "-o". fsync can be off because the
    // data need not survive a crash.
    const std::string options = "-p " + std::to_string(m_port) + " -k " + (m_dir / "sock").string()
        + " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=300";
    // "-w" waits until the server is ready, for at most 60 seconds, so callers can connect as soon
    // as start() returns.
    if (run({ "pg_ctl", "-D", (m_dir / "data").string(), "-l", (m_dir / "server.log").string(), "-o", options, "-w",
              "-t", "60", "start" })
        != 0)
        throw std::runtime_error("pg_ctl start failed; see " + (m_dir / "log").string());
    m_running = true;
}

void PostgresCluster::stop()
{
    if (!m_running)
        return;
    // "fast" ends open sessions instead of waiting for clients to leave.
    run({ "pg_ctl", "-D", (m_dir / "data").string(), "-m", "fast", "-w", "-t", "60", "stop" });
    m_running = false;
}

std::string PostgresCluster::uri(const std::string& database) const
{
    return "postgresql://benchly@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

std::string PostgresCluster::createDatabase()
{
    const std::string name = "test" + std::to_string(++m_databases);
    // CREATE DATABASE needs a connection to an existing database, and initdb always makes
    // "postgres".
    PGconn* conn = PQconnectdb(uri("postgres").c_str());
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it; the
        // throw waits until everything is released.
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    if (!error.empty())
        throw std::runtime_error("cannot create a database: " + error);
    return uri(name);
}
