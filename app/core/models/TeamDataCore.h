#pragma once

#include "core/Events/TimerChangedArgs.h"
#include "core/containers/OrderedMap.h"
#include "core/records/Team.h"
#include "core/records/TeamComplex.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

// teamHash -> record, in collection order. Records are shared: screens keep pointers to
// the same objects the collection holds.
using TeamMap = OrderedMap<std::shared_ptr<TeamComplex>>;

// The user's teams with their members and the user's own status in each; one instance per
// process. Loaded from the "teamCollection" setting on first use, saved back on structural
// changes, merged with the server's view by sync(). Keeps the connection indicator from what
// Api tells ApiConnection.
class TeamDataCore final : public QObject {
    Q_OBJECT
public:
    static TeamDataCore& instance();
    // Discards the instance; the next instance() builds a new one from the settings.
    static void resetInstance();

    // The collection. sync() replaces the whole map; holders of the previous map keep it.
    std::shared_ptr<TeamMap> teams = std::make_shared<TeamMap>();
    // Whether the last exchange reached the server (as Api::sync and Api::sendTeamStatus saw it).
    bool isConnected = true;
    // Team rows the board needs.
    int teamCount = 1;
    // Tiles in the longest team row as of the last sync.
    int maxUserCount = 1;
    // Start of the last synchronisation attempt.
    QDateTime lastSyncAt;

    // Minimum time between two unforced synchronisations.
    static constexpr qint64 syncHoldBackMs = 10'000;

    void addTeam(const Team& team);
    void removeTeam(const Team& team);
    void clear();
    // Writes the persistent form to the "teamCollection" setting.
    void save();

    // Persistent form: {teamHash: TeamComplex JSON, ...} in collection order.
    QString toJson() const;
    // Replaces teams by the records of a persistent form; throws on anything else, leaving
    // teams unchanged.
    void fromJson(const QString& text);

    OrderedMap<Team> teamCollection() const;
    // Teams owned by someone else (the user only joined them).
    OrderedMap<Team> teamCollectionJoined() const;
    // Teams the user created.
    OrderedMap<Team> teamCollectionCreated() const;

    // {teamHash: {"status": myStatus, "ago": whole seconds since it was set}} — the status
    // map sent to the server.
    nlohmann::ordered_json getMyStatus2() const;
    void setMyStatusToTeam(const QString& teamHash, benchly::StatusCode status);

    // Merges the server's view into the collection (at most once per 10 seconds unless
    // forced). Request failures are swallowed; an answer of the wrong shape is thrown.
    // With reportOwnStatus, a server status of the user that differs from the local one is
    // reported by ownStatusReported (the board's refresh asks for it; a synchronisation that
    // only fills the collection does not).
    QCoro::Task<void> sync(bool force, bool reportOwnStatus = false);
    // The same, but yields the text of the request failure it swallowed; nothing when the
    // answer was merged or the call was held back.
    QCoro::Task<std::optional<QString>> syncReportingFailure(bool force, bool reportOwnStatus = false);

    // The merge step of sync: reads the decoded "/api/sync" answer whole and only then
    // changes the collection; one of the wrong shape throws JsonFormatException and changes
    // nothing.
    void mergeAnswer(const nlohmann::ordered_json& answer, bool reportOwnStatus = false);

signals:
    // During a merge that reports it: the server holds another status of the user in the team
    // args.teamHash than the local one. Emitted when the team's own entry has been read, before
    // the next member is.
    void ownStatusReported(const TimerChangedArgs& args);
    // The teams changed: added, removed, renamed, cleared or merged with the server's view.
    void changed();

private:
    TeamDataCore();

    OrderedMap<Team> teamsWhere(bool (*keep)(const Team&, const QString& myHash)) const;
};
