/*
 * Applies the team rules on top of the storage. An operation on stored data runs as one
 * transaction: it finds the user by the digest of the identity and the team by its hash, checks
 * ownership, membership and limits, then writes. A refusal is thrown from inside that unit. The
 * storage may run the work again after a conflict, so a lambda must read afresh what it decides on
 * and leave nothing behind outside the storage but its result. NoConnection and Overtime are not
 * stored: shownStatus() derives them when sync() builds the boards.
 */
#include "service/TeamService.h"

#include "service/Identity.h"
#include "service/ServiceError.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace bserver {

namespace {

constexpr std::size_t kTokenLength = 30;
// "ago" beyond a century is treated as a century: old enough to lose to anything stored.
constexpr long long kMaxAgoSeconds = 100LL * 366 * 24 * 60 * 60;

// By default an unknown identity is Forbidden, since the caller then has no standing to act;
// getUser() passes NotFound, as there the user is the very thing asked for. Callers run this
// inside their transaction, so what they go on to write rests on the same read.
UserRecord knownUser(Storage& storage, const std::string& identity,
                     ServiceError::Kind unknown = ServiceError::Kind::Forbidden)
{
    auto user = storage.userByDigest(sha256Hex(identity));
    if (!user)
        throw ServiceError(unknown, "unknown user");
    return *user;
}

TeamRecord existingTeam(Storage& storage, const std::string& teamHash)
{
    auto team = storage.teamByHash(teamHash);
    if (!team)
        throw ServiceError(ServiceError::Kind::NotFound, "team not found");
    return *team;
}

void requireOwner(const TeamRecord& team, const UserRecord& user)
{
    if (team.ownerId != user.id)
        throw ServiceError(ServiceError::Kind::Forbidden, "only the team's owner may do this");
}

// The caller sees their own identity as the owner of their teams, everyone else the
// owner's public id.
TeamView teamView(const TeamRecord& team, const UserRecord& caller, const std::string& callerIdentity)
{
    return TeamView { team.name, team.hash, team.ownerId == caller.id ? callerIdentity : team.ownerPublicId };
}

} // namespace

// The storage is held by reference and must outlive the service.
TeamService::TeamService(Storage& storage, ServiceSettings settings)
    : m_storage(storage)
    , m_settings(std::move(settings))
{ }

Millis TeamService::now() const
{
    if (m_settings.clock)
        return m_settings.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool TeamService::isSettableStatus(long long status)
{
    // A value beyond int is no code, and must not wrap round to one.
    if (status < std::numeric_limits<int>::min() || status > std::numeric_limits<int>::max()
        || !benchly::isKnownStatus(static_cast<int>(status)))
        return false;
    switch (static_cast<StatusCode>(status)) {
    case StatusCode::Overtime:
    case StatusCode::NoConnection: return false; // set by the server only
    default: return true;
    }
}

// The order of the tests decides: a member gone quiet shows NoConnection even when their working
// time has also run over. With the default of three minutes, a member last seen 180000 ms ago
// still shows their status and one seen 180001 ms ago does not. The stored status stays as it is,
// so it can show again once the member is seen.
int TeamService::shownStatus(const MemberRecord& member, Millis now) const
{
    if (!member.lastSeen || now - *member.lastSeen > m_settings.noConnectionAfter)
        return toInt(StatusCode::NoConnection);
    // Overtime counts from the start of the current status and applies to Working alone. With the
    // default of eight hours, work begun at 09:00 shows as Overtime just after 17:00, without a
    // write.
    if (member.membership.status == toInt(StatusCode::Working)
        && now - member.membership.statusAt > m_settings.overtimeAfter)
        return toInt(StatusCode::Overtime);
    return member.membership.status;
}

// Draws until a token is free, with no cap on the attempts. The callers ask `taken` in the same
// transaction that inserts the token, so the check and the insert belong to one unit.
std::string TeamService::uniqueToken(const std::function<bool(const std::string&)>& taken)
{
    for (;;) {
        auto token = randomToken(kTokenLength);
        if (!taken(token))
            return token;
    }
}

UserView TeamService::createUser(const std::string& identity, const std::string& name, const std::string& imageUrl)
{
    return inTransaction([&] {
        auto digest = sha256Hex(identity);
        auto user = m_storage.userByDigest(digest);
        // An identity that already exists gets its stored profile back unchanged, so a
        // client that lost its settings recovers its user.
        if (!user) {
            auto publicId = uniqueToken([&](const std::string& t) { return m_storage.userByPublicId(t).has_value(); });
            user = m_storage.insertUser(digest, publicId, name, imageUrl, now());
        }
        // Name and image come from the stored record, so for an existing user the arguments are
        // ignored. The storage is given the digest alone, so the identity has to come from the
        // argument.
        return UserView { user->name, user->imageUrl, identity, toInt(StatusCode::None) };
    });
}

UserView TeamService::updateUser(const std::string& identity, const std::string& name, const std::string& imageUrl)
{
    m_storage.transact([&] {
        auto user = knownUser(m_storage, identity);
        m_storage.updateUserProfile(user.id, name, imageUrl);
    });
    return UserView { name, imageUrl, identity, toInt(StatusCode::None) };
}

UserView TeamService::getUser(const std::string& identity)
{
    auto user = inTransaction([&] { return knownUser(m_storage, identity, ServiceError::Kind::NotFound); });
    return UserView { user.name, user.imageUrl, identity, toInt(StatusCode::None) };
}

void TeamService::updateTelegramId(const std::string& identity, const std::string& telegramId)
{
    m_storage.transact([&] {
        auto user = knownUser(m_storage, identity);
        m_storage.setTelegramId(user.id, telegramId);
    });
}

TeamView TeamService::createTeam(const std::string& identity, const std::string& name)
{
    return inTransaction([&] {
        auto user = knownUser(m_storage, identity);
        // Counted in the transaction that adds the membership: with 4 teams the new one is the
        // fifth and passes, with 5 it is refused.
        if (m_storage.teamCountOf(user.id) >= kMaxTeamsPerUser)
            throw ServiceError(ServiceError::Kind::Conflict, "a user belongs to at most 5 teams");
        auto hash = uniqueToken([&](const std::string& t) { return m_storage.teamByHash(t).has_value(); });
        Millis at = now();
        auto team = m_storage.insertTeam(hash, name, user.id, at);
        // The owner needs a membership of their own: setStatus() looks for one, and the ownerId in
        // the team record does not stand in for it.
        m_storage.addMember(team.id, user.id, at);
        return teamView(team, user, identity);
    });
}

TeamView TeamService::joinTeam(const std::string& identity, const std::string& teamHash)
{
    return inTransaction([&] {
        auto user = knownUser(m_storage, identity);
        auto team = existingTeam(m_storage, teamHash);
        // A caller who is already a member gets the team back as a success. The block and both
        // limits are skipped then, so a repeated join works on a full team or for a user with five
        // teams.
        if (!m_storage.membership(team.id, user.id)) {
            if (m_storage.isBlocked(team.id, user.id))
                throw ServiceError(ServiceError::Kind::Forbidden,
                                   "you were removed from this team and cannot join it again");
            if (m_storage.teamCountOf(user.id) >= kMaxTeamsPerUser)
                throw ServiceError(ServiceError::Kind::Conflict, "a user belongs to at most 5 teams");
            if (m_storage.memberCountOf(team.id) >= kMaxMembersPerTeam)
                throw ServiceError(ServiceError::Kind::Conflict,
                                   "a team has at most " + std::to_string(kMaxMembersPerTeam) + " members");
            m_storage.addMember(team.id, user.id, now());
        }
        return teamView(team, user, identity);
    });
}

TeamView TeamService::renameTeam(const std::string& identity, const std::string& teamHash, const std::string& name)
{
    return inTransaction([&] {
        auto user = knownUser(m_storage, identity);
        auto team = existingTeam(m_storage, teamHash);
        requireOwner(team, user);
        m_storage.renameTeam(team.id, name);
        // `team` was read before the write, so without this the view would show the old name.
        team.name = name;
        return teamView(team, user, identity);
    });
}

void TeamService::deleteTeam(const std::string& identity, const std::string& teamHash)
{
    m_storage.transact([&] {
        auto user = knownUser(m_storage, identity);
        auto team = existingTeam(m_storage, teamHash);
        requireOwner(team, user);
        m_storage.deleteTeam(team.id);
    });
}

void TeamService::leaveTeam(const std::string& identity, const std::string& teamHash)
{
    m_storage.transact([&] {
        auto user = knownUser(m_storage, identity);
        auto team = existingTeam(m_storage, teamHash);
        if (!m_storage.membership(team.id, user.id))
            throw ServiceError(ServiceError::Kind::NotFound, "not a member of this team");
        // Letting the owner go would leave a team whose ownerId names somebody who is not a
        // member.
        if (team.ownerId == user.id)
            throw ServiceError(ServiceError::Kind::Conflict, "the owner cannot leave the team; delete it instead");
        m_storage.removeMember(team.id, user.id);
    });
}

void TeamService::removeMember(const std::string& identity, const std::string& teamHash,
                               const std::string& memberPublicId, bool block)
{
    m_storage.transact([&] {
        auto user = knownUser(m_storage, identity);
        auto team = existingTeam(m_storage, teamHash);
        requireOwner(team, user);
        // The owner's own entry carries the owner's identity rather than a public id.
        if (memberPublicId == identity)
            throw ServiceError(ServiceError::Kind::Conflict, "the owner cannot remove themselves");
        auto member = m_storage.userByPublicId(memberPublicId);
        if (!member)
            throw ServiceError(ServiceError::Kind::NotFound, "user not found");
        // Catches the owner naming themselves by public id, which the comparison with the identity
        // above lets through.
        if (member->id == user.id)
            throw ServiceError(ServiceError::Kind::Conflict, "the owner cannot remove themselves");
        // Read before the writes, since it decides two things. With `block` set, a user who is not
        // a member is still blocked, which keeps them from joining later; without it there is
        // nothing to remove and the request fails with NotFound.
        bool wasMember = m_storage.membership(team.id, member->id).has_value();
        if (block)
            m_storage.block(team.id, member->id);
        else if (!wasMember)
            throw ServiceError(ServiceError::Kind::NotFound, "not a member of this team");
        if (wasMember)
            m_storage.removeMember(team.id, member->id);
    });
}

void TeamService::setStatus(const std::string& identity, const std::string& teamHash, int status)
{
    if (!isSettableStatus(status))
        throw ServiceError(ServiceError::Kind::BadInput, "status " + std::to_string(status) + " cannot be set");
    m_storage.transact([&] {
        auto user = knownUser(m_storage, identity);
        auto team = existingTeam(m_storage, teamHash);
        auto membership = m_storage.membership(team.id, user.id);
        if (!membership)
            throw ServiceError(ServiceError::Kind::Forbidden, "not a member of this team");
        Millis at = now();
        // The same status again keeps its start, so overtime counts from the real start.
        if (membership->status != status)
            m_storage.setStatus(team.id, user.id, status, at);
        // Written even when the status stays the same: this is what keeps the member from showing
        // as NoConnection.
        m_storage.setLastSeen(user.id, at);
    });
}

std::vector<TeamBoard> TeamService::sync(const std::string& identity, const std::vector<SentStatus>& sent)
{
    if (sent.size() > kMaxSentStatuses)
        throw ServiceError(ServiceError::Kind::BadInput,
                           "\"status_map\" holds more than " + std::to_string(kMaxSentStatuses) + " teams");
    std::vector<TeamBoard> boards;
    m_storage.transact([&] {
        // Storage may run this again after a conflict: start from an empty answer.
        boards.clear();
        // The caller's teams are read first, in the same unit: the caller's own entry in each
        // holds the stored status the sent ones are weighed against, and takes what is written.
        auto found = m_storage.userWithTeamsByDigest(sha256Hex(identity));
        if (!found)
            throw ServiceError(ServiceError::Kind::Forbidden, "unknown user");
        const UserRecord& user = found->user;
        Millis at = now();
        for (const auto& entry : sent) {
            // Codes only the server assigns (or unknown ones) are not taken from a client, and
            // None is a board that knows nothing yet: it never replaces what is stored.
            if (!isSettableStatus(entry.status) || entry.status == toInt(StatusCode::None))
                continue;
            const int status = static_cast<int>(entry.status);
            auto team = std::find_if(found->teams.begin(), found->teams.end(),
                                     [&](const TeamMembers& t) { return t.team.hash == entry.teamHash; });
            // Not one of the caller's teams: nothing to take, and nothing to look up, so a map
            // of made-up keys costs no statement.
            if (team == found->teams.end())
                continue;
            auto own = std::find_if(team->members.begin(), team->members.end(),
                                    [&](const MemberRecord& m) { return m.userId == user.id; });
            // The same status again is skipped whatever its time, so the stored start stands and
            // overtime keeps counting from it.
            if (own == team->members.end() || own->membership.status == status)
                continue;
            // Turns an age in seconds into a time in milliseconds. A negative `ago` counts as 0,
            // so a status cannot lie in the future. The clamp comes before the multiplication so
            // that a huge value cannot overflow it: the cap of 3162240000 s times 1000 still fits
            // in a long long.
            Millis sentAt = at - std::clamp(entry.ago, 0LL, kMaxAgoSeconds) * 1000;
            // The later change wins and a tie keeps what is stored. If the stored status began 60
            // s ago, one sent with `ago` 90 loses and one with `ago` 30 is written.
            if (sentAt > own->membership.statusAt) {
                m_storage.setStatus(team->team.id, user.id, status, sentAt);
                // Keeps the copy in step with the storage: the boards below are built from it, and
                // a second entry for the same team is weighed against this one.
                own->membership = MembershipRecord { status, sentAt };
            }
        }
        m_storage.setLastSeen(user.id, at);
        for (auto& [team, members] : found->teams) {
            TeamBoard board { teamView(team, user, identity), {} };
            for (auto& member : members) {
                bool own = member.userId == user.id;
                if (own)
                    member.lastSeen = at; // seen by this very request
                board.members.push_back(UserView { member.name, member.imageUrl, own ? identity : member.publicId,
                                                   shownStatus(member, at) });
            }
            boards.push_back(std::move(board));
        }
    });
    return boards;
}

const std::string& TeamService::lastVersion() const { return m_settings.versionApp; }

} // namespace bserver
