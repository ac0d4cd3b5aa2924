/*
 * Opens connections from libpq keyword and value pairs: the connection string is parsed, limits
 * and the password are added where it names none, and the merged pairs go to libpq. The timeouts
 * the database enforces travel inside the options setting, the others as keywords of their own.
 * Each connect() parses the string afresh and changes no member.
 */
#include "storage/PostgresConnector.h"

#include <memory>
#include <utility>
#include <vector>

namespace bserver {

namespace {

std::string seconds(std::chrono::seconds s) { return std::to_string(s.count()); }
// A bare number in these timeouts means milliseconds, so 3 s goes out as 3000.
std::string millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()); }

} // namespace

PostgresConnector::PostgresConnector(std::string conninfo, std::string password)
    : PostgresConnector(std::move(conninfo), std::move(password), Limits {})
{ }

PostgresConnector::PostgresConnector(std::string conninfo, std::string password, Limits limits)
    : m_conninfo(std::move(conninfo))
    , m_password(std::move(password))
    , m_limits(limits)
{ }

bool PostgresConnector::carriesPassword(const std::string& conninfo)
{
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> given(PQconninfoParse(conninfo.c_str(), &error),
                                                                         PQconninfoFree);
    PQfreemem(error);
    // An unparsable string gives null and so false; an option not named has a null val, and an
    // empty password counts as none.
    for (const PQconninfoOption* o = given.get(); o && o->keyword; ++o)
        if (o->val && *o->val && std::string(o->keyword) == "password")
            return true;
    return false;
}

PGconn* PostgresConnector::connect() const
{
    std::vector<std::pair<std::string, std::string>> settings;
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> given(PQconninfoParse(m_conninfo.c_str(), &error),
                                                                         PQconninfoFree);
    if (!given) {
        // libpq tells why when it connects with the text as it is.
        PQfreemem(error);
        // The final 1 makes libpq expand dbname as a connection string, so the same parse error
        // ends up in the returned connection's PQerrorMessage().
        const char* keywords[] = { "dbname", nullptr };
        const char* values[] = { m_conninfo.c_str(), nullptr };
        return PQconnectdbParams(keywords, values, 1);
    }
    std::string options;
    for (const PQconninfoOption* o = given.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        // Held back to be merged with the limits below, not to replace them.
        if (std::string(o->keyword) == "options")
            options = o->val;
        else
            settings.emplace_back(o->keyword, o->val);
    }
    // With connect_timeout=7 in the string, the 7 stays and the limit is dropped.
    auto fallback = [&](const char* keyword, std::string value) {
        for (const auto& [k, v] : settings)
            if (k == keyword)
                return;
        settings.emplace_back(keyword, std::move(value));
    };
    fallback("connect_timeout", seconds(m_limits.connect));
    fallback("keepalives", "1");
    fallback("keepalives_idle", seconds(m_limits.keepaliveIdle));
    fallback("keepalives_interval", seconds(m_limits.keepaliveInterval));
    fallback("keepalives_count", std::to_string(m_limits.keepaliveCount));
    fallback("tcp_user_timeout", millis(m_limits.tcpUserTimeout));
    if (!m_password.empty())
        fallback("password", m_password);
    // The connection string's own options come after these, and so win.
    std::string limits = "-c statement_timeout=" + millis(m_limits.statement) + " -c lock_timeout="
        + millis(m_limits.lock) + " -c idle_in_transaction_session_timeout=" + millis(m_limits.idleInTransaction);
    // For a repeated setting the last -c counts: statement_timeout=3000 followed by the string's
    // 9000 gives 9000.
    settings.emplace_back("options", options.empty() ? limits : limits + " " + options);

    // These point into the strings of settings, which must not change until libpq has returned.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [k, v] : settings) {
        keywords.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keywords.data(), values.data(), 0);
}

} // namespace bserver
