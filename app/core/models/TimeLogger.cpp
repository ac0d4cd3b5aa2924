/*
 * Keeps a start/stop/reset log per team in box storage and turns it into elapsed time, raw text
 * and period statistics. Access by team goes through getOrCreateBoxTeam, which registers a new
 * team in both logTeams and the stored register; the static algorithms then work on the TimeLogBox
 * they are handed. For statistics, logToTimeRangeList pairs events into ranges and may delete
 * repeated entries from the log, short ranges are dropped, and splitTimeRangeListByDay cuts the
 * rest so that a TimeStatBatch can group them by day.
 */
#include "core/models/TimeLogger.h"

#include "core/json/BoxJson.h"
#include "core/time/Clock.h"
#include "core/time/DateText.h"
#include "core/time/LocalDay.h"
#include "core/time/LocalOffsetCache.h"
#include "core/models/StoredTimeLogBox.h"
#include "protocol/StatusCode.h"

#include <algorithm>
#include <stdexcept>

using std::chrono::milliseconds;

namespace {

using benchly::StatusCode;

constexpr qint64 kStart = benchly::toInt(StatusCode::Working);
constexpr qint64 kStop = benchly::toInt(StatusCode::Pause);
constexpr qint64 kReset = benchly::toInt(StatusCode::Off);

// The local calendar day of moments given in milliseconds since the epoch, remembering the last
// day met: a log holds many entries per day, and local-time conversions are the costly part of
// going through a long log.
class DayCache {
public:
    // 00:00:00 local of the day that holds the moment.
    const QDateTime& startOf(qint64 msSinceEpoch)
    {
        // Both bounds start at 0, an empty interval, so the first call computes a day whatever the
        // moment is. The upper bound is the start of the next calendar day, not 24 hours later, so
        // a day of 23 or 25 hours is matched whole. A miss overwrites m_start, so a reference
        // returned earlier then shows the new day.
        if (msSinceEpoch < m_startMs || msSinceEpoch >= m_nextStartMs) {
            const QDate date = LocalOffsetCache::localDate(msSinceEpoch);
            m_start = LocalDay::startOf(date);
            m_startMs = m_start.toMSecsSinceEpoch();
            m_nextStartMs = LocalDay::startOf(date.addDays(1)).toMSecsSinceEpoch();
        }
        return m_start;
    }

    const QDateTime& startOf(const QDateTime& moment) { return startOf(moment.toMSecsSinceEpoch()); }
    // The same day start in milliseconds since the epoch, valid after startOf.
    qint64 startMs() const { return m_startMs; }

private:
    QDateTime m_start;
    qint64 m_startMs = 0;
    qint64 m_nextStartMs = 0;
};

} // namespace

TimeLogger& TimeLogger::instance()
{
    static TimeLogger logger(boxstore::BoxStore::instance());
    return logger;
}

TimeLogger::TimeLogger(boxstore::BoxStore& store)
    : m_store(store)
{
    initStorage();
}

const Team* TimeLogger::logTeam(const QString& teamHash) const
{
    // The pointer leads into logTeams and dangles once that vector grows or loses an element, so
    // use it before a team is registered or deleted.
    const auto found
        = std::find_if(logTeams.begin(), logTeams.end(), [&](const Team& team) { return team.teamHash == teamHash; });
    return found == logTeams.end() ? nullptr : &*found;
}

void TimeLogger::enterTeam(const Team& team)
{
    const auto found = std::find_if(logTeams.begin(), logTeams.end(),
                                    [&](const Team& known) { return known.teamHash == team.teamHash; });
    if (found == logTeams.end())
        logTeams.push_back(team);
    else
        *found = team;
}

std::string TimeLogger::boxNameOf(const Team& team) const { return (boxTeamPrefix + team.teamHash).toStdString(); }

Team TimeLogger::teamFromRecord(const boxstore::Value& record) { return Team::fromJson(BoxJson::toJson(record)); }

void TimeLogger::initStorage()
{
    const std::shared_ptr<boxstore::Box> teams = _getBoxTeamList();
    const std::size_t count = teams->length();
    for (std::size_t i = 0; i < count; ++i)
        enterTeam(teamFromRecord(teams->valueAt(i)));
}

std::shared_ptr<boxstore::Box> TimeLogger::_getBoxTeamList()
{
    const std::string name = boxTeamListName.toStdString();
    if (m_store.isBoxOpen(name))
        return m_store.box(name);
    return m_store.openBox(name);
}

std::shared_ptr<boxstore::Box> TimeLogger::getOrCreateBoxTeam(const Team& team)
{
    const std::string name = boxNameOf(team);
    // A known team's stored record is left as it is, even if the given Team differs; updateBoxTeam
    // changes it. An unknown team is registered even when the caller just wants to read, as in
    // getLastStatusWasRun or getStat.
    if (logTeam(team.teamHash)) {
        if (m_store.isBoxOpen(name))
            return m_store.box(name);
        return m_store.openBox(name);
    }
    enterTeam(team);
    _getBoxTeamList()->put(boxstore::Key(team.teamHash.toStdString()), BoxJson::toValue(team.toJson()));
    return m_store.openBox(name);
}

void TimeLogger::updateBoxTeam(const Team& team)
{
    _getBoxTeamList()->put(boxstore::Key(team.teamHash.toStdString()), BoxJson::toValue(team.toJson()));
    enterTeam(team);
}

void TimeLogger::addLogTeam(const Team& team, StatusCode status, const QDateTime& moment)
{
    // Repeated statuses are not checked here; they stay in the log until the statistics come
    // across one.
    getOrCreateBoxTeam(team)->append(StoredTimeLogBox::toValue(benchly::toInt(status), moment));
}

TimeLogger::LastStatus TimeLogger::getLastStatusWasRun(const Team& team)
{
    const StoredTimeLogBox box(getOrCreateBoxTeam(team));
    return lastStatusOf(box);
}

TimeLogger::LastStatus TimeLogger::lastStatusOf(const TimeLogBox& box)
{
    LastStatus last;
    if (box.isEmpty())
        return last;
    const TimeLogEntry entry = box.entryAt(box.length() - 1);
    last.status = entry.status;
    if (entry.msSinceEpoch)
        last.date = entry.moment();
    return last;
}

std::chrono::milliseconds TimeLogger::calcElapsedByLastTimer(const Team& team)
{
    const StoredTimeLogBox box(getOrCreateBoxTeam(team));
    return elapsedByLastTimer(box, Clock::instance().now());
}

milliseconds TimeLogger::elapsedByLastTimer(const TimeLogBox& box, const QDateTime& now)
{
    // Differences of moments need no local-time conversion, so the walk stays in milliseconds,
    // and each entry is read once: the one before the current entry is carried to the next step.
    // A moment that is missing adds nothing.
    const qint64 nowMs = now.toMSecsSinceEpoch();
    milliseconds total { 0 };
    std::optional<std::optional<qint64>> pendingEnd; // a stop met: its moment, if it has one
    qsizetype i = box.length() - 1;
    std::optional<TimeLogEntry> next = i >= 0 ? std::optional(box.entryAt(i)) : std::nullopt;
    // Walks from the newest entry back to the last reset. With start 09:00, stop 10:00, start
    // 10:30 and now 11:00, the last start has no stop after it and counts up to now (30 min); the
    // stop at 10:00 then becomes the end for the start at 09:00 (60 min), giving 90 min.
    for (; i >= 0; --i) {
        const TimeLogEntry entry = std::move(*next);
        next = i > 0 ? std::optional(box.entryAt(i - 1)) : std::nullopt;
        if (!entry.status)
            continue;
        if (*entry.status == kStop) {
            pendingEnd = entry.msSinceEpoch;
        } else if (*entry.status == kStart) {
            // Of two starts in a row the earlier one opens the period.
            if (next && next->hasStatus(kStart))
                continue;
            // The outer optional tells whether a stop was met, the inner one whether that stop has
            // a moment. A stop without a moment leaves end empty, so the period adds nothing
            // instead of running on to now.
            const std::optional<qint64> end = pendingEnd ? *pendingEnd : std::optional(nowMs);
            if (entry.msSinceEpoch && end)
                total += milliseconds(*end - *entry.msSinceEpoch);
            pendingEnd.reset();
        } else if (*entry.status == kReset) {
            break;
        }
    }
    return total;
}

void TimeLogger::clearLogTeam(const Team& team) { getOrCreateBoxTeam(team)->clear(); }

void TimeLogger::deleteLogTeam(const Team& team)
{
    // Registers and opens the box even for an unknown team, so the deletions below run the same
    // way whether or not the team was known; the last two steps undo the registration.
    getOrCreateBoxTeam(team);
    m_store.deleteBoxFromDisk(boxNameOf(team));
    _getBoxTeamList()->remove(boxstore::Key(team.teamHash.toStdString()));
    std::erase_if(logTeams, [&](const Team& known) { return known.teamHash == team.teamHash; });
}

void TimeLogger::deleteAll()
{
    const std::shared_ptr<boxstore::Box> teams = _getBoxTeamList();
    for (const boxstore::Key& key : teams->keys()) {
        const std::optional<boxstore::Value> record = teams->get(key);
        if (record)
            deleteLogTeam(teamFromRecord(*record));
    }
    // The register goes last: deleteLogTeam fetches it on each call and would open it again if it
    // were already gone.
    m_store.deleteBoxFromDisk(boxTeamListName.toStdString());
    logTeams.clear();
}

void TimeLogger::closeStore() { m_store.closeAll(); }

std::optional<TimeStatBatch> TimeLogger::getStat(const Team& team, std::optional<QDateTime> end,
                                                 std::optional<QDateTime> start)
{
    // Not const, because the statistics may delete repeated entries from the stored log, over its
    // whole length and not just within the period.
    StoredTimeLogBox box(getOrCreateBoxTeam(team));
    return statOfLog(box, std::move(end), std::move(start));
}

std::optional<TimeStatBatch> TimeLogger::statOfLog(TimeLogBox& box, std::optional<QDateTime> end,
                                                   std::optional<QDateTime> start)
{
    if (box.isEmpty())
        return std::nullopt;
    LocalOffsetCache::refresh();
    const QDateTime now = Clock::instance().now();
    // 7 x 24 hours back: over a daylight-saving change this is not the same time of day.
    const QDateTime first = start.value_or(now.addSecs(-7 * 24 * 3600));
    const QDateTime last = end.value_or(now);
    return calculateStatisticsByTimeLog(box, LocalDay::startOf(first), LocalDay::lastSecondOf(last));
}

QString TimeLogger::showRawLog(const Team& team)
{
    const StoredTimeLogBox box(getOrCreateBoxTeam(team));
    return rawLog(box);
}

QString TimeLogger::rawLog(const TimeLogBox& box)
{
    LocalOffsetCache::refresh();
    QString text;
    const qsizetype count = box.length();
    for (qsizetype i = 0; i < count; ++i) {
        const TimeLogEntry entry = box.entryAt(i);
        if (entry.hasStatus(kStart))
            text += QLatin1String("start ");
        else if (entry.hasStatus(kStop))
            text += QLatin1String("stop ");
        else if (entry.hasStatus(kReset))
            text += QLatin1String("reset ");
        text += DateText::rawMoment(entry.moment());
        text += QLatin1String("  \n");
    }
    return text;
}

std::vector<TimeRange> TimeLogger::logToTimeRangeList(TimeLogBox& box, const QDateTime& from, const QDateTime& to)
{
    // Local date-times find their offset anew at every comparison; milliseconds do not.
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    DayCache days;
    for (;;) {
        std::vector<TimeRange> result;
        std::optional<TimeRange> open;
        qint64 previous = 0;
        bool restart = false;
        const qsizetype count = box.length();
        for (qsizetype i = 0; i < count; ++i) {
            const TimeLogEntry entry = box.entryAt(i);
            // Both checks come before the period filter, so a broken entry throws even when the
            // rest of the period is sound. The index in the message counts from 0.
            if (!entry.status)
                throw std::runtime_error("time log entry " + std::to_string(i) + " has no integer status");
            if (!entry.msSinceEpoch)
                throw std::runtime_error("time log entry " + std::to_string(i) + " has no moment");
            const qint64 status = *entry.status;
            const QDateTime& date = days.startOf(*entry.msSinceEpoch);
            // Compares the start of the entry's day, not its moment, so a day is taken or left as
            // a whole. Skipped entries leave previous and open untouched.
            if (fromMs > days.startMs() || days.startMs() > toMs)
                continue;
            // A repeat cleans the whole log and starts over, but only when the clean-up found
            // something: with the clock set back, two equal statuses can meet inside the period
            // without being neighbours in the log; such a repeat is taken as it stands.
            if (status == previous && deleteDuplicatesInTimeLog(box) > 0) {
                // The deletion shifts indexes and may have removed an entry already used in
                // result, so this pass is thrown away. Each restart follows at least one deletion,
                // so the outer loop ends.
                restart = true;
                break;
            }
            if (status == kStart) {
                open = TimeRange(entry.moment());
            } else if (status == kStop) {
                // A stop with no open range counts from midnight of its own day: with a start at
                // 22:00 on the day before the period and a stop at 01:00, the range is 00:00 to
                // 01:00.
                if (!open)
                    open = TimeRange(date);
                open->end = entry.moment();
                result.push_back(std::move(*open));
                open.reset();
            } else if (status == kReset) {
                // A reset closes an open range as a stop does, but without one it adds nothing.
                if (open) {
                    open->end = entry.moment();
                    result.push_back(std::move(*open));
                    open.reset();
                }
            }
            previous = status;
        }
        if (!restart)
            return result;
    }
}

qsizetype TimeLogger::deleteDuplicatesInTimeLog(TimeLogBox& box)
{
    qsizetype deleted = 0;
    // Since 0 is none of the three statuses, the first entry is not deleted as a repeat, and i - 1
    // below cannot fall under 0.
    std::optional<qint64> previous = 0;
    qsizetype i = 0;
    while (i < box.length()) {
        const std::optional<qint64> status = box.entryAt(i).status;
        if (status != previous) {
            previous = status;
            ++i;
        } else if (status == kStart) {
            // After either deletion i already stands on the next unread entry, so it is not
            // advanced. Start 09:00, start 09:30, stop 10:00, stop 10:15 becomes start 09:00, stop
            // 10:15, and 2 is returned.
            box.deleteAt(i);
            ++deleted;
        } else if (status == kStop || status == kReset) {
            box.deleteAt(i - 1);
            ++deleted;
        } else {
            // Any other repeated value is left alone; looking at it again would never end.
            ++i;
        }
    }
    box.flush();
    return deleted;
}

std::vector<TimeRange> TimeLogger::splitTimeRangeListByDay(std::vector<TimeRange> list)
{
    std::vector<TimeRange> result;
    result.reserve(list.size());
    for (TimeRange& range : list) {
        // A range without an end takes its own start as the end and passes through uncut. 23:00 to
        // 01:00 becomes 23:00 to 23:59:59 and 00:00 to 01:00.
        const QDate endDate = LocalOffsetCache::local(range.end.value_or(range.start)).date();
        while (LocalOffsetCache::local(range.start).date() < endDate) {
            result.emplace_back(range.start, LocalDay::lastSecondOf(range.start));
            range.start = LocalDay::startOfNext(range.start);
        }
        result.push_back(std::move(range));
    }
    return result;
}

std::optional<TimeStatBatch> TimeLogger::calculateStatisticsByTimeLog(TimeLogBox& box, const QDateTime& from,
                                                                      const QDateTime& to)
{
    std::vector<TimeRange> ranges = logToTimeRangeList(box, from, to);
    if (ranges.empty())
        return std::nullopt;
    // Also drops ranges of negative length, left by a clock set back. It runs before the split, so
    // a short piece cut off at midnight survives: 23:59:55 to 00:30 keeps its 4 seconds on the
    // first day. If nothing is left, the caller gets a batch without days, not nullopt.
    std::erase_if(ranges, [](const TimeRange& range) { return range.diff() < std::chrono::seconds(10); });

    TimeStatBatch batch;
    DayCache days;
    for (TimeRange& piece : splitTimeRangeListByDay(std::move(ranges)))
        batch.dayFor(days.startOf(piece.start)).ranges.push_back(std::move(piece));
    batch.calculateStatistics();
    return batch;
}
