#include "service/TeamService.h"

#include "http/ApiError.h"
#include "service/Identity.h"
#include "http/JsonInput.h"

#include <algorithm>
#include <chrono>

namespace bserver {

namespace {

constexpr int kMaxTeamsPerUser = 5;
constexpr std::size_t kMaxNameCharacters = 100;
constexpr std::size_t kMaxImageUrlCharacters = 2048;
constexpr std::size_t kMaxTelegramIdCharacters = 64;
constexpr std::size_t kTokenLength = 30;
// "ago" beyond a century is treated as a century: old enough to lose to anything stored.
constexpr long long kMaxAgoSeconds = 100LL * 366 * 24 * 60 * 60;

using Json = nlohmann::ordered_json;

Reply errorReply(int status, const std::string &message)
{
    return Reply{status, Json{{"error", message}}};
}

// Runs an operation and turns its refusal into an answer.
template <typename Operation>
Reply guarded(Operation &&operation)
{
    try {
        return operation();
    } catch (const ApiError &e) {
        return errorReply(e.status(), e.what());
    }
}

const std::string &wellFormedIdentity(const std::optional<std::string> &identity)
{
    if (!identity || !isWellFormedIdentity(*identity))
        throw ApiError(401, "missing or malformed X-User-Hash");
    return *identity;
}

UserRecord knownUser(Storage &storage, const std::string &identity, int unknownStatus = 403)
{
    auto user = storage.userByDigest(sha256Hex(identity));
    if (!user)
        throw ApiError(unknownStatus, "unknown user");
    return *user;
}

TeamRecord existingTeam(Storage &storage, const std::string &teamHash)
{
    auto team = storage.teamByHash(teamHash);
    if (!team)
        throw ApiError(404, "team not found");
    return *team;
}

void requireOwner(const TeamRecord &team, const UserRecord &user)
{
    if (team.ownerId != user.id)
        throw ApiError(403, "only the team's owner may do this");
}

Json userJson(const std::string &name, const std::string &imageUrl, const std::string &hash, int status)
{
    return Json{{"name", name}, {"imageUrl", imageUrl}, {"hash", hash}, {"status", status}};
}

// The caller sees their own identity as the owner of their teams, everyone else the
// owner's public id.
Json teamJson(const TeamRecord &team, const UserRecord &caller, const std::string &callerIdentity)
{
    return Json{{"name", team.name},
                {"teamHash", team.hash},
                {"ownerHash", team.ownerId == caller.id ? callerIdentity : team.ownerPublicId}};
}

struct SentStatus {
    std::string teamHash;
    int status;
    long long ago;
};

std::vector<SentStatus> parseStatusMap(const std::string &body)
{
    auto request = parseObjectBody(body);
    auto inner = parseBody(textField(request, "status_map", kMaxBodyBytes, true));
    if (!inner.is_object())
        throw ApiError(400, "\"status_map\" must hold a JSON object");
    std::vector<SentStatus> sent;
    for (auto &[teamHash, entry] : inner.items()) {
        if (!entry.is_object())
            throw ApiError(400, "every \"status_map\" entry must be an object");
        long long status = integerField(entry, "status");
        long long ago = integerField(entry, "ago");
        // Codes only the server assigns (or unknown ones) are not taken from a client.
        if (!TeamService::isSettableStatus(status))
            continue;
        sent.push_back({teamHash, static_cast<int>(status), std::clamp(ago, 0LL, kMaxAgoSeconds)});
    }
    return sent;
}

int parseStatusText(const std::string &text)
{
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        throw ApiError(400, "\"user_status\" must be a status code in decimal");
    int status = std::stoi(text);
    // One spelling per code: "01" is not "1".
    if (std::to_string(status) != text)
        throw ApiError(400, "\"user_status\" must be a status code in decimal");
    if (!TeamService::isSettableStatus(status))
        throw ApiError(400, "status " + text + " cannot be set");
    return status;
}

} // namespace

TeamService::TeamService(Storage &storage, ServiceSettings settings)
    : m_storage(storage), m_settings(std::move(settings))
{
}

Millis TeamService::now() const
{
    if (m_settings.clock)
        return m_settings.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool TeamService::isSettableStatus(long long status)
{
    switch (status) {
    case 0: case 1: case 2: case 3: case 11: case 30: case 31:
        return true;
    default:
        return false;
    }
}

int TeamService::shownStatus(const MemberRecord &member, Millis now) const
{
    if (!member.lastSeen || now - *member.lastSeen > m_settings.noConnectionAfter)
        return 32;
    if (member.membership.status == 1 && now - member.membership.statusAt > m_settings.overtimeAfter)
        return 10;
    return member.membership.status;
}

std::string TeamService::uniqueToken(const std::function<bool(const std::string &)> &taken)
{
    for (;;) {
        auto token = randomToken(kTokenLength);
        if (!taken(token))
            return token;
    }
}

Reply TeamService::createUser(const std::optional<std::string> &identity, const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        auto request = parseObjectBody(body);
        auto name = textField(request, "name", kMaxNameCharacters);
        auto imageUrl = textField(request, "image_url", kMaxImageUrlCharacters);
        return inTransaction([&] {
            auto digest = sha256Hex(id);
            auto user = m_storage.userByDigest(digest);
            // An identity that already exists gets its stored profile back unchanged, so a
            // client that lost its settings recovers its user.
            if (!user) {
                auto publicId = uniqueToken([&](const std::string &t) { return m_storage.userByPublicId(t).has_value(); });
                user = m_storage.insertUser(digest, publicId, name, imageUrl, now());
            }
            return Reply{201, userJson(user->name, user->imageUrl, id, 0)};
        });
    });
}

Reply TeamService::updateUser(const std::optional<std::string> &identity, const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        auto request = parseObjectBody(body);
        auto name = textField(request, "name", kMaxNameCharacters);
        auto imageUrl = textField(request, "image_url", kMaxImageUrlCharacters);
        m_storage.transact([&] {
            auto user = knownUser(m_storage, id);
            m_storage.updateUserProfile(user.id, name, imageUrl);
        });
        return Reply{200, userJson(name, imageUrl, id, 0)};
    });
}

Reply TeamService::getUser(const std::optional<std::string> &identity)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        auto user = inTransaction([&] { return knownUser(m_storage, id, 404); });
        return Reply{200, userJson(user.name, user.imageUrl, id, 0)};
    });
}

Reply TeamService::updateTelegramId(const std::optional<std::string> &identity, const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        auto telegramId = textField(parseObjectBody(body), "telegram_id", kMaxTelegramIdCharacters);
        m_storage.transact([&] {
            auto user = knownUser(m_storage, id);
            m_storage.setTelegramId(user.id, telegramId);
        });
        return Reply{200, Json{{"telegram_id", telegramId}}};
    });
}

Reply TeamService::createTeam(const std::optional<std::string> &identity, const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        auto name = textField(parseObjectBody(body), "name", kMaxNameCharacters);
        return inTransaction([&] {
            auto user = knownUser(m_storage, id);
            if (m_storage.teamCountOf(user.id) >= kMaxTeamsPerUser)
                throw ApiError(409, "a user belongs to at most 5 teams");
            auto hash = uniqueToken([&](const std::string &t) { return m_storage.teamByHash(t).has_value(); });
            Millis at = now();
            auto team = m_storage.insertTeam(hash, name, user.id, at);
            m_storage.addMember(team.id, user.id, at);
            return Reply{201, teamJson(team, user, id)};
        });
    });
}

Reply TeamService::joinTeam(const std::optional<std::string> &identity, const std::string &teamHash,
                            const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        parseBody(body);
        return inTransaction([&] {
            auto user = knownUser(m_storage, id);
            auto team = existingTeam(m_storage, teamHash);
            if (!m_storage.membership(team.id, user.id)) {
                if (m_storage.isBlocked(team.id, user.id))
                    throw ApiError(403, "you were removed from this team and cannot join it again");
                if (m_storage.teamCountOf(user.id) >= kMaxTeamsPerUser)
                    throw ApiError(409, "a user belongs to at most 5 teams");
                m_storage.addMember(team.id, user.id, now());
            }
            return Reply{200, teamJson(team, user, id)};
        });
    });
}

Reply TeamService::renameTeam(const std::optional<std::string> &identity, const std::string &teamHash,
                              const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        auto name = textField(parseObjectBody(body), "name", kMaxNameCharacters);
        return inTransaction([&] {
            auto user = knownUser(m_storage, id);
            auto team = existingTeam(m_storage, teamHash);
            requireOwner(team, user);
            m_storage.renameTeam(team.id, name);
            team.name = name;
            return Reply{200, teamJson(team, user, id)};
        });
    });
}

Reply TeamService::deleteTeam(const std::optional<std::string> &identity, const std::string &teamHash,
                              const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        parseBody(body);
        m_storage.transact([&] {
            auto user = knownUser(m_storage, id);
            auto team = existingTeam(m_storage, teamHash);
            requireOwner(team, user);
            m_storage.deleteTeam(team.id);
        });
        return Reply{200, true};
    });
}

Reply TeamService::leaveTeam(const std::optional<std::string> &identity, const std::string &teamHash,
                             const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        parseBody(body);
        m_storage.transact([&] {
            auto user = knownUser(m_storage, id);
            auto team = existingTeam(m_storage, teamHash);
            if (!m_storage.membership(team.id, user.id))
                throw ApiError(404, "not a member of this team");
            if (team.ownerId == user.id)
                throw ApiError(409, "the owner cannot leave the team; delete it instead");
            m_storage.removeMember(team.id, user.id);
        });
        return Reply{200, true};
    });
}

Reply TeamService::removeMember(const std::optional<std::string> &identity, const std::string &teamHash,
                                const std::string &memberPublicId, bool block, const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        parseBody(body);
        m_storage.transact([&] {
            auto user = knownUser(m_storage, id);
            auto team = existingTeam(m_storage, teamHash);
            requireOwner(team, user);
            // The owner's own entry carries the owner's identity rather than a public id.
            if (memberPublicId == id)
                throw ApiError(409, "the owner cannot remove themselves");
            auto member = m_storage.userByPublicId(memberPublicId);
            if (!member)
                throw ApiError(404, "user not found");
            if (member->id == user.id)
                throw ApiError(409, "the owner cannot remove themselves");
            bool wasMember = m_storage.membership(team.id, member->id).has_value();
            if (block)
                m_storage.block(team.id, member->id);
            else if (!wasMember)
                throw ApiError(404, "not a member of this team");
            if (wasMember)
                m_storage.removeMember(team.id, member->id);
        });
        return Reply{200, true};
    });
}

Reply TeamService::setStatus(const std::optional<std::string> &identity, const std::string &teamHash,
                             const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        int status = parseStatusText(textField(parseObjectBody(body), "user_status", 3));
        m_storage.transact([&] {
            auto user = knownUser(m_storage, id);
            auto team = existingTeam(m_storage, teamHash);
            auto membership = m_storage.membership(team.id, user.id);
            if (!membership)
                throw ApiError(403, "not a member of this team");
            Millis at = now();
            // The same status again keeps its start, so overtime counts from the real start.
            if (membership->status != status)
                m_storage.setStatus(team.id, user.id, status, at);
            m_storage.setLastSeen(user.id, at);
        });
        return Reply{200, true};
    });
}

Reply TeamService::sync(const std::optional<std::string> &identity, const std::string &body)
{
    return guarded([&] {
        const auto &id = wellFormedIdentity(identity);
        auto sent = parseStatusMap(body);
        Json answer = Json::array();
        m_storage.transact([&] {
            // Storage may run this again after a conflict: start from an empty answer.
            answer = Json::array();
            auto user = knownUser(m_storage, id);
            Millis at = now();
            for (const auto &entry : sent) {
                // 0 is a board that knows nothing yet: it never replaces what is stored.
                if (entry.status == 0)
                    continue;
                auto team = m_storage.teamByHash(entry.teamHash);
                if (!team)
                    continue;
                auto membership = m_storage.membership(team->id, user.id);
                if (!membership || membership->status == entry.status)
                    continue;
                Millis sentAt = at - entry.ago * 1000;
                if (sentAt > membership->statusAt)
                    m_storage.setStatus(team->id, user.id, entry.status, sentAt);
            }
            m_storage.setLastSeen(user.id, at);
            for (const auto &team : m_storage.teamsOf(user.id)) {
                Json list = Json::array();
                for (const auto &member : m_storage.membersOf(team.id)) {
                    bool own = member.userId == user.id;
                    list.push_back(userJson(member.name, member.imageUrl, own ? id : member.publicId,
                                            shownStatus(member, at)));
                }
                answer.push_back(Json{{"team", teamJson(team, user, id)}, {"list", std::move(list)}});
            }
        });
        return Reply{200, std::move(answer)};
    });
}

Reply TeamService::lastVersion() const
{
    return Reply{200, Json{{"version_app", m_settings.versionApp}}};
}

} // namespace bserver
