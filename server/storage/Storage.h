#pragma once

#include "protocol/StatusCode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bserver {

// A user's status is one of the codes the board and the server share.
using benchly::StatusCode;
using benchly::toInt;

// Times are milliseconds since the Unix epoch, taken from the server's clock.
using Millis = std::int64_t;

struct UserRecord {
    std::int64_t id = 0;
    std::string publicId;
    std::string name;
    std::string imageUrl;
    std::string telegramId;
    std::optional<Millis> lastSeen;
};

struct TeamRecord {
    std::int64_t id = 0;
    std::string hash;
    std::string name;
    std::int64_t ownerId = 0;
    std::string ownerPublicId;
};

// A user's status in one team and when it took that value.
struct MembershipRecord {
    int status = toInt(StatusCode::None);
    Millis statusAt = 0;
};

struct MemberRecord {
    std::int64_t userId = 0;
    std::string publicId;
    std::string name;
    std::string imageUrl;
    MembershipRecord membership;
    std::optional<Millis> lastSeen;
};

// One of a user's teams with its members in the order they joined.
struct TeamMembers {
    TeamRecord team;
    std::vector<MemberRecord> members;
};

// A user with the user's teams (in the order the user joined them) and their members.
struct UserTeams {
    UserRecord user;
    std::vector<TeamMembers> teams;
};

// Persistence of users, teams, memberships and blocks. The team rules live above this
// interface; an implementation only stores and finds. Every operation other than
// transact() must run inside a transact() call, which makes the whole unit atomic: a unit
// that writes is serialised against other units, in this process and in any other sharing
// the data, and a unit that only reads sees one consistent state of what they committed.
// Last-seen times are the exception: setLastSeen() may be kept in memory, read back at once
// by every unit of this storage but written (never moving a time back) only within about a
// second, so other processes see it that much later and a killed process may lose the last
// second of them. A value a back end cannot hold is refused with a StorageError.
class Storage {
public:
    virtual ~Storage() = default;

    // Runs work as one transaction: committed when it returns, rolled back when it throws.
    // An implementation may roll back and run work again (after a conflict with another
    // process, or when work that began as a cheaper read goes on to write), so work must
    // start afresh each time and keep nothing from a failed run.
    virtual void transact(const std::function<void()>& work) = 0;

    // Statements that read or wrote data, sent to the database since the storage was opened
    // (transaction control and the storage's own housekeeping, such as writing last-seen
    // times, not counted): what bounds the work one request makes.
    virtual long long statementCount() const = 0;

    virtual std::optional<UserRecord> userByDigest(const std::string& digest) = 0;
    virtual std::optional<UserRecord> userByPublicId(const std::string& publicId) = 0;
    virtual UserRecord insertUser(const std::string& digest, const std::string& publicId, const std::string& name,
                                  const std::string& imageUrl, Millis now)
        = 0;
    virtual void updateUserProfile(std::int64_t userId, const std::string& name, const std::string& imageUrl) = 0;
    virtual void setTelegramId(std::int64_t userId, const std::string& telegramId) = 0;
    virtual void setLastSeen(std::int64_t userId, Millis at) = 0;

    virtual std::optional<TeamRecord> teamByHash(const std::string& hash) = 0;
    virtual TeamRecord insertTeam(const std::string& hash, const std::string& name, std::int64_t ownerId, Millis now)
        = 0;
    virtual void renameTeam(std::int64_t teamId, const std::string& name) = 0;
    // Removes the team with its memberships and blocks.
    virtual void deleteTeam(std::int64_t teamId) = 0;

    virtual int teamCountOf(std::int64_t userId) = 0;
    virtual int memberCountOf(std::int64_t teamId) = 0;
    virtual std::optional<MembershipRecord> membership(std::int64_t teamId, std::int64_t userId) = 0;
    virtual void addMember(std::int64_t teamId, std::int64_t userId, Millis now) = 0;
    virtual void removeMember(std::int64_t teamId, std::int64_t userId) = 0;
    virtual void setStatus(std::int64_t teamId, std::int64_t userId, int status, Millis at) = 0;

    virtual bool isBlocked(std::int64_t teamId, std::int64_t userId) = 0;
    virtual void block(std::int64_t teamId, std::int64_t userId) = 0;

    // The user's teams in the order the user joined them.
    virtual std::vector<TeamRecord> teamsOf(std::int64_t userId) = 0;
    // The team's members in the order they joined.
    virtual std::vector<MemberRecord> membersOf(std::int64_t teamId) = 0;

    // The user with this digest, with teamsOf() and membersOf() of each team; a back end
    // where a statement costs a round trip may read them all at once.
    virtual std::optional<UserTeams> userWithTeamsByDigest(const std::string& digest)
    {
        auto user = userByDigest(digest);
        if (!user)
            return std::nullopt;
        UserTeams out { *user, {} };
        for (auto& team : teamsOf(user->id)) {
            auto members = membersOf(team.id);
            out.teams.push_back(TeamMembers { std::move(team), std::move(members) });
        }
        return out;
    }
};

} // namespace bserver
