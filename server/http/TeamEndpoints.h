#pragma once

#include "service/TeamService.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace bserver {

struct Reply {
    int status = 200;
    nlohmann::ordered_json body;
    // Seconds for a "Retry-After" header; 0: none.
    long long retryAfter = 0;
    // The body already written as JSON text; when not empty, `body` is not used.
    std::string text {};
};

// A sync's answer as JSON text: per board {"team":{...},"list":[{member}...]}.
std::string syncAnswerText(const std::vector<TeamBoard>& boards);

// The endpoints of the team server over a TeamService, one operation per endpoint: checks
// the caller's "X-User-Hash" and reads the JSON body, runs the rule, and answers with the
// HTTP status and JSON body. `identity` is the raw header value (nullopt when the header is
// absent); bodies are the raw request texts. Every refusal comes back as a Reply with
// {"error": ...}.
class TeamEndpoints {
public:
    explicit TeamEndpoints(TeamService& service);

    Reply createUser(const std::optional<std::string>& identity, const std::string& body);
    Reply updateUser(const std::optional<std::string>& identity, const std::string& body);
    Reply getUser(const std::optional<std::string>& identity);
    Reply updateTelegramId(const std::optional<std::string>& identity, const std::string& body);

    Reply createTeam(const std::optional<std::string>& identity, const std::string& body);
    Reply joinTeam(const std::optional<std::string>& identity, const std::string& teamHash, const std::string& body);
    Reply renameTeam(const std::optional<std::string>& identity, const std::string& teamHash, const std::string& body);
    Reply deleteTeam(const std::optional<std::string>& identity, const std::string& teamHash, const std::string& body);
    Reply leaveTeam(const std::optional<std::string>& identity, const std::string& teamHash, const std::string& body);
    Reply removeMember(const std::optional<std::string>& identity, const std::string& teamHash,
                       const std::string& memberPublicId, bool block, const std::string& body);
    Reply setStatus(const std::optional<std::string>& identity, const std::string& teamHash, const std::string& body);
    Reply sync(const std::optional<std::string>& identity, const std::string& body);

    Reply lastVersion() const;

private:
    TeamService& m_service;
};

} // namespace bserver
