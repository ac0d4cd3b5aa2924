#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <string>

namespace bserver {

// Opens the server's PostgreSQL connections: the connection string or URI given, the password
// read from a file rather than taken from the command line, and on every connection the limits
// that keep a database, a lock held by someone else or a network lost without a word from
// holding a request for long. Settings the connection string names itself win over these.
class PostgresConnector {
public:
    struct Limits {
        // Longest the opening of a connection waits for each address (libpq takes no less than
        // 2 s).
        std::chrono::seconds connect { 2 };
        // Longest one statement may run, and wait for a lock, on the database's side.
        std::chrono::milliseconds statement { 3'000 };
        std::chrono::milliseconds lock { 1'000 };
        // A connection left in a transaction this long (its thread stuck) is closed by the
        // database, which lets its locks go.
        std::chrono::milliseconds idleInTransaction { 10'000 };
        // A connection whose peer went away without a word is found dead after about
        // idle + interval * count of silence, and data unacknowledged this long breaks it.
        std::chrono::seconds keepaliveIdle { 10 };
        std::chrono::seconds keepaliveInterval { 5 };
        int keepaliveCount = 3;
        std::chrono::milliseconds tcpUserTimeout { 10'000 };
        // Longest the storage work of one request may take on the storage's side (its
        // statements, retries and waits); beyond it the work is cancelled and fails as
        // unavailable. 0: no limit.
        std::chrono::milliseconds work { 3'000 };
    };

    explicit PostgresConnector(std::string conninfo, std::string password = {});
    PostgresConnector(std::string conninfo, std::string password, Limits limits);

    // Whether the connection string or URI names a password itself.
    static bool carriesPassword(const std::string& conninfo);

    // Opens a connection, waiting for it; the caller checks PQstatus() and PQfinish()es it.
    PGconn* connect() const;

    const std::string& conninfo() const { return m_conninfo; }
    const Limits& limits() const { return m_limits; }

private:
    std::string m_conninfo;
    std::string m_password;
    Limits m_limits;
};

} // namespace bserver
