#pragma once

#include "core/records/Team.h"
#include "core/models/TimeLogBox.h"
#include "core/models/TimeRange.h"
#include "core/models/TimeStatBatch.h"
#include "protocol/StatusCode.h"

#include <boxstore/BoxStore.h>

#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The per-team time log of the user's work timer: one box of teams and one time-log box per
// team, each entry [status, moment] with 1 = start, 2 = stop, 3 = reset. Every operation runs to
// its end before it returns (the box store is synchronous); errors of the store reach the caller.
class TimeLogger {
public:
    struct LastStatus {
        std::optional<qint64> status;
        std::optional<QDateTime> date;
    };

    // The shared instance over the program's box store, created on first use; the box store must
    // be initialised before.
    static TimeLogger& instance();

    // Loads the register of teams from `store`.
    explicit TimeLogger(boxstore::BoxStore& store);

    const QString boxTeamListName = QStringLiteral("timerLog_teams");
    const QString boxTeamPrefix = QStringLiteral("timerLog_");

    // The teams the log knows, in insertion order, one per team hash.
    std::vector<Team> logTeams;
    const Team* logTeam(const QString& teamHash) const;

    void initStorage();
    std::shared_ptr<boxstore::Box> _getBoxTeamList();
    // The team's open time-log box; a team met for the first time is registered first.
    std::shared_ptr<boxstore::Box> getOrCreateBoxTeam(const Team& team);
    // Rewrites the team's record (after a rename).
    void updateBoxTeam(const Team& team);
    void addLogTeam(const Team& team, benchly::StatusCode status, const QDateTime& moment);
    // The last entry's status and moment, both absent for an empty log.
    LastStatus getLastStatusWasRun(const Team& team);
    // Work time since the last reset, a running period counted up to now.
    std::chrono::milliseconds calcElapsedByLastTimer(const Team& team);
    void clearLogTeam(const Team& team);
    void deleteLogTeam(const Team& team);
    void deleteAll();
    // Closes every open box of the store (flushing them); the log cannot be used afterwards.
    void closeStore();

    // Statistics over the calendar days from `start` to `end`; absent for an empty log or a
    // period without ranges. An absent end is now, an absent start 7 x 24 hours before now.
    std::optional<TimeStatBatch> getStat(const Team& team, std::optional<QDateTime> end = std::nullopt,
                                         std::optional<QDateTime> start = std::nullopt);
    // Every entry as "start|stop|reset yyyy-MM-dd HH:mm:ss.zzz  \n".
    QString showRawLog(const Team& team);

    // The algorithms below keep no state; they work on the log or list they are given.

    // The work ranges of the entries whose calendar day lies in [from, to], in log order.
    // A repeated event cleans the whole stored log and starts over; a running period is left out.
    // Throws std::runtime_error for an entry without an integer status.
    static std::vector<TimeRange> logToTimeRangeList(TimeLogBox& box, const QDateTime& from, const QDateTime& to);
    // Deletes repeated statuses from the whole log (of two starts the later goes, of two stops or
    // resets the earlier) and returns how many entries were deleted.
    static qsizetype deleteDuplicatesInTimeLog(TimeLogBox& box);
    // Cuts every range at each local midnight it crosses (the piece before ends at 23:59:59).
    static std::vector<TimeRange> splitTimeRangeListByDay(std::vector<TimeRange> list);
    static std::optional<TimeStatBatch> calculateStatisticsByTimeLog(TimeLogBox& box, const QDateTime& from,
                                                                     const QDateTime& to);
    // getStat on a log already at hand.
    static std::optional<TimeStatBatch> statOfLog(TimeLogBox& box, std::optional<QDateTime> end,
                                                  std::optional<QDateTime> start);
    static std::chrono::milliseconds elapsedByLastTimer(const TimeLogBox& box, const QDateTime& now);
    static LastStatus lastStatusOf(const TimeLogBox& box);
    static QString rawLog(const TimeLogBox& box);
    // A record of the box of teams.
    static Team teamFromRecord(const boxstore::Value& record);

private:
    std::string boxNameOf(const Team& team) const;
    void enterTeam(const Team& team);

    boxstore::BoxStore& m_store;
};
