#pragma once

#include "storage/Storage.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace bserver {

struct ServiceSettings {
    // Answer of the version endpoint.
    std::string versionApp;
    // A member not seen for longer than this shows "No connection" (32).
    Millis noConnectionAfter = 3 * 60 * 1000;
    // A member working (1) without a break for longer than this shows "Working overtime" (10).
    Millis overtimeAfter = 8 * 60 * 60 * 1000;
    // Source of "now"; the system clock when empty.
    std::function<Millis()> clock;
};

struct Reply {
    int status = 200;
    nlohmann::ordered_json body;
    // Seconds for a "Retry-After" header; 0: none.
    long long retryAfter = 0;
};

// The team server's rules, one operation per endpoint, independent of HTTP. `identity` is
// the raw "X-User-Hash" value (nullopt when the header is absent); bodies are the raw
// request texts. Every refusal comes back as a Reply with {"error": ...}.
class TeamService {
public:
    TeamService(Storage &storage, ServiceSettings settings);

    Reply createUser(const std::optional<std::string> &identity, const std::string &body);
    Reply updateUser(const std::optional<std::string> &identity, const std::string &body);
    Reply getUser(const std::optional<std::string> &identity);
    Reply updateTelegramId(const std::optional<std::string> &identity, const std::string &body);

    Reply createTeam(const std::optional<std::string> &identity, const std::string &body);
    Reply joinTeam(const std::optional<std::string> &identity, const std::string &teamHash, const std::string &body);
    Reply renameTeam(const std::optional<std::string> &identity, const std::string &teamHash,
                     const std::string &body);
    Reply deleteTeam(const std::optional<std::string> &identity, const std::string &teamHash,
                     const std::string &body);
    Reply leaveTeam(const std::optional<std::string> &identity, const std::string &teamHash,
                    const std::string &body);
    Reply removeMember(const std::optional<std::string> &identity, const std::string &teamHash,
                       const std::string &memberPublicId, bool block, const std::string &body);
    Reply setStatus(const std::optional<std::string> &identity, const std::string &teamHash,
                    const std::string &body);
    Reply sync(const std::optional<std::string> &identity, const std::string &body);

    Reply lastVersion() const;

    // Statuses a client may set for itself.
    static bool isSettableStatus(long long status);
    // The status shown for a member at `now`: 32 when not seen for too long, 10 when working
    // for too long, the stored status otherwise.
    int shownStatus(const MemberRecord &member, Millis now) const;

private:
    // Runs work as one storage transaction and hands back what it returned.
    template <typename Work>
    auto inTransaction(Work &&work) -> decltype(work())
    {
        decltype(work()) result{};
        m_storage.transact([&] { result = work(); });
        return result;
    }

    Millis now() const;
    std::string uniqueToken(const std::function<bool(const std::string &)> &taken);

    Storage &m_storage;
    ServiceSettings m_settings;
};

} // namespace bserver
