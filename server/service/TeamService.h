#pragma once

#include "storage/Storage.h"

#include <functional>
#include <string>
#include <vector>

namespace bserver {

struct ServiceSettings {
    // Answer of the version endpoint.
    std::string versionApp;
    // A member not seen for longer than this shows StatusCode::NoConnection.
    Millis noConnectionAfter = 3 * 60 * 1000;
    // A member working without a break for longer than this shows StatusCode::Overtime.
    Millis overtimeAfter = 8 * 60 * 60 * 1000;
    // Source of "now"; the system clock when empty.
    std::function<Millis()> clock;
};

// A user as the caller sees it: `hash` is the caller's identity in the caller's own entry,
// the user's public id elsewhere.
struct UserView {
    std::string name;
    std::string imageUrl;
    std::string hash;
    int status = toInt(StatusCode::None);
};

// A team as the caller sees it: `ownerHash` is the caller's identity when the caller owns
// the team, the owner's public id otherwise.
struct TeamView {
    std::string name;
    std::string teamHash;
    std::string ownerHash;
};

// One of the caller's teams with its members in the order they joined.
struct TeamBoard {
    TeamView team;
    std::vector<UserView> members;
};

// A status a board sends for one of its teams, taken `ago` seconds before the request.
struct SentStatus {
    std::string teamHash;
    long long status = 0;
    long long ago = 0;
};

// The team server's rules, one operation per endpoint, independent of HTTP. `identity` is
// the caller's "X-User-Hash" value, already checked to be well formed. Every refusal is a
// ServiceError; a value the storage cannot hold comes through as its StorageError.
class TeamService {
public:
    // Teams one user belongs to at most.
    static constexpr int kMaxTeamsPerUser = 5;
    // Members one team holds at most, its owner included: every member's sync answer lists
    // them all.
    static constexpr int kMaxMembersPerTeam = 100;
    // Entries a sync's status map may hold: a board sends one per team it shows, and a user is
    // on at most kMaxTeamsPerUser, so a map with far more is no board's and is refused before
    // any storage work.
    static constexpr std::size_t kMaxSentStatuses = 64;

    TeamService(Storage& storage, ServiceSettings settings);

    // Creates the user, or hands back the stored one unchanged when the identity exists.
    UserView createUser(const std::string& identity, const std::string& name, const std::string& imageUrl);
    UserView updateUser(const std::string& identity, const std::string& name, const std::string& imageUrl);
    UserView getUser(const std::string& identity);
    void updateTelegramId(const std::string& identity, const std::string& telegramId);

    TeamView createTeam(const std::string& identity, const std::string& name);
    TeamView joinTeam(const std::string& identity, const std::string& teamHash);
    TeamView renameTeam(const std::string& identity, const std::string& teamHash, const std::string& name);
    void deleteTeam(const std::string& identity, const std::string& teamHash);
    void leaveTeam(const std::string& identity, const std::string& teamHash);
    void removeMember(const std::string& identity, const std::string& teamHash, const std::string& memberPublicId,
                      bool block);
    void setStatus(const std::string& identity, const std::string& teamHash, int status);
    // Takes the sent statuses that are newer than the stored ones and answers the caller's
    // teams as its board shows them.
    std::vector<TeamBoard> sync(const std::string& identity, const std::vector<SentStatus>& sent);

    const std::string& lastVersion() const;

    // Statuses a client may set for itself: every known code but those only the server sets.
    static bool isSettableStatus(long long status);
    // The status shown for a member at `now`: NoConnection when not seen for too long,
    // Overtime when working for too long, the stored status otherwise.
    int shownStatus(const MemberRecord& member, Millis now) const;

private:
    // Runs work as one storage transaction and hands back what it returned.
    template <typename Work> auto inTransaction(Work&& work) -> decltype(work())
    {
        decltype(work()) result {};
        m_storage.transact([&] { result = work(); });
        return result;
    }

    Millis now() const;
    std::string uniqueToken(const std::function<bool(const std::string&)>& taken);

    Storage& m_storage;
    ServiceSettings m_settings;
};

} // namespace bserver
