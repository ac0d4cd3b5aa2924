/*
 * Turns presses, server reports, wake-ups and absences into timer changes. The WorkTimer answers
 * with status codes, and record passes each on to the log, the user's own status and the send
 * queue before it counts the change and emits timerChanged. Rebuilds run the other way: the log is
 * read on a worker and applied to the timer without logging, sending or counting. Coroutines hold
 * their entry by shared_ptr, because a row or the whole board may vanish while they wait.
 */
#include "gui/models/BoardTimers.h"

#include "core/Api/Api.h"
#include "core/async/Unwaited.h"
#include "core/time/Clock.h"
#include "core/async/Worker.h"
#include "core/records/SettingsApp.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TeamDataCore.h"
#include "core/models/TimeLogger.h"
#include "core/diagnostics/ErrorZone.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <deque>

using benchly::StatusCode;

// Created through make_shared, which shared_from_this needs: _changeStatus gets a plain reference
// and must still give the send coroutine its own share.
struct BoardTimers::Entry : std::enable_shared_from_this<BoardTimers::Entry> {
    std::shared_ptr<TeamComplex> record;
    WorkTimer timer;
    // Rebuilds reading the log, and the number of the last one started.
    int restoring = 0;
    int restoreGeneration = 0;
    // Statuses not yet sent to the server, oldest first, and whether they are being sent.
    std::deque<StatusCode> unsent;
    bool sending = false;
    // Changes recorded (presses, reports, away), and when the last one was (or the moment of
    // the log's last entry, when that is later).
    int changes = 0;
    QDateTime lastChangeAt;

    const QString& teamHash() const { return record->team.teamHash; }
};

BoardTimers::BoardTimers(QObject* parent)
    : QObject(parent)
{
    connect(&TeamDataCore::instance(), &TeamDataCore::ownStatusReported, this,
            &BoardTimers::_listenerExternalEventChangeTimer, Qt::DirectConnection);
}

BoardTimers::~BoardTimers() = default;

void BoardTimers::setTeams(const std::vector<std::shared_ptr<TeamComplex>>& records)
{
    std::vector<std::shared_ptr<Entry>> shown;
    std::vector<QString> added;
    for (const auto& record : records) {
        if (std::shared_ptr<Entry> known = find(record->team.teamHash)) {
            known->record = record;
            shown.push_back(std::move(known));
        } else {
            auto entry = std::make_shared<Entry>();
            entry->record = record;
            shown.push_back(std::move(entry));
            added.push_back(record->team.teamHash);
        }
    }
    // The list is replaced before the rebuilds start, because each rebuild looks its entry up with
    // find at once and ends if the team is not there.
    m_entries = std::move(shown);
    for (const QString& teamHash : added)
        startUnwaited(_restoreLastStateTimer(teamHash));
}

std::shared_ptr<BoardTimers::Entry> BoardTimers::find(const QString& teamHash) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const auto& entry) { return entry->teamHash() == teamHash; });
    return found == m_entries.end() ? nullptr : *found;
}

// The pointer leads into the entry, so it is valid only while the team stays on the board; do not
// keep it across setTeams.
const WorkTimer* BoardTimers::timer(const QString& teamHash) const
{
    const std::shared_ptr<Entry> entry = find(teamHash);
    return entry ? &entry->timer : nullptr;
}

bool BoardTimers::isRestoring(const QString& teamHash) const
{
    const std::shared_ptr<Entry> entry = find(teamHash);
    return entry && entry->restoring > 0;
}

void BoardTimers::_clickTimer(const QString& teamHash)
{
    const std::shared_ptr<Entry> entry = find(teamHash);
    if (!entry)
        return;
    const WorkTimer::Codes codes = entry->timer._clickTimer();
    record(*entry, codes);
    _timerChangeFallback(*entry, codes.back());
}

void BoardTimers::confirmReset(const QString& teamHash)
{
    const std::shared_ptr<Entry> entry = find(teamHash);
    if (!entry)
        return;
    // A running timer yields a stop and a reset here, but the other rows are given only Off:
    // follow adds a stop of its own for each one that runs.
    record(*entry, entry->timer._reset());
    _timerChangeFallback(*entry, StatusCode::Off);
}

void BoardTimers::_customStatus(const QString& teamHash, StatusCode code)
{
    if (const std::shared_ptr<Entry> entry = find(teamHash))
        record(*entry, entry->timer._customStatus(code));
}

void BoardTimers::_timerChangeFallback(const Entry& from, StatusCode status)
{
    if (!SettingsApp::getIsSyncTimerButton())
        return;
    // A copy: a row's repaint must not be able to change the list under the loop.
    const std::vector<std::shared_ptr<Entry>> entries = m_entries;
    for (const auto& entry : entries) {
        // follow sets a state instead of toggling: when a press pauses one row, an already paused
        // row answers no codes and record leaves it alone.
        if (entry.get() != &from)
            record(*entry, entry->timer.follow(status));
    }
}

// A report of the state a timer is already in gives no codes, so a start or stop made here is not
// logged or sent again when the server reports it back.
void BoardTimers::_listenerExternalEventChangeTimer(const TimerChangedArgs& args)
{
    const std::vector<std::shared_ptr<Entry>> entries = m_entries;
    for (const auto& entry : entries) {
        if (!args.teamHash || *args.teamHash == entry->teamHash())
            record(*entry, entry->timer.follow(args.status));
    }
}

void BoardTimers::_listenerExternalEventWakeup(const WakeupArgs&)
{
    for (const auto& entry : m_entries)
        startUnwaited(_restoreLastStateTimer(entry->teamHash()));
}

void BoardTimers::record(Entry& entry, const WorkTimer::Codes& codes)
{
    if (codes.empty())
        return;
    for (const StatusCode code : codes)
        _changeStatus(entry, code);
    ++entry.changes;
    entry.lastChangeAt = Clock::instance().now();
    emit timerChanged(entry.teamHash());
}

// Busy on a paused timer arrives as 1 and then 11: the 1 goes to the log, the 11 does not, and the
// user's status ends at 11.
void BoardTimers::_changeStatus(Entry& entry, StatusCode code)
{
    const Team team = entry.record->team;
    if (benchly::isTimerStatus(benchly::toInt(code)))
        appendToLog(team, code, Clock::instance().now());
    setOwnStatus(entry, code);
    send(entry.shared_from_this(), code);
}

void BoardTimers::appendToLog(const Team& team, StatusCode code, const QDateTime& moment)
{
    // A log that cannot be written must not keep the status from the row and the server.
    try {
        TimeLogger::instance().addLogTeam(team, code, moment);
    } catch (...) {
        ErrorZone::capture(std::current_exception(), "time log append");
    }
}

void BoardTimers::send(const std::shared_ptr<Entry>& entry, StatusCode code)
{
    entry->unsent.push_back(code);
    // The code is queued first, so a loop already waiting for the server picks it up; a second
    // loop could let a later status overtake an earlier one.
    if (!entry->sending)
        startUnwaited(sendInOrder(entry, m_sendQueues));
}

QCoro::Task<> BoardTimers::sendInOrder(std::shared_ptr<Entry> entry, std::shared_ptr<int> queues)
{
    // The entry, not the board, is kept alive: the statuses still go out when the row is gone.
    entry->sending = true;
    ++*queues;
    while (!entry->unsent.empty()) {
        const StatusCode code = entry->unsent.front();
        entry->unsent.pop_front();
        try {
            co_await Api::sendTeamStatus(entry->record->team, code);
        } catch (...) {
            if (!isDropped(std::current_exception(), UnwaitedDrops::Unreachable))
                ErrorZone::capture(std::current_exception(), "status send");
        }
    }
    // Nothing suspends between the empty check and this line, so on the UI thread no status can
    // slip in and be left without a loop.
    entry->sending = false;
    --*queues;
}

// The user's own entry is taken to be the first of userCollection; while that list is empty only
// the team collection is set.
void BoardTimers::setOwnStatus(Entry& entry, StatusCode status)
{
    if (!entry.record->userCollection.isEmpty())
        entry.record->userCollection.first().status = status;
    TeamDataCore::instance().setMyStatusToTeam(entry.teamHash(), status);
}

QCoro::Task<> BoardTimers::_restoreLastStateTimer(QString teamHash)
{
    // The entry stays alive for this rebuild even when its team leaves the board meanwhile.
    const std::shared_ptr<Entry> entry = find(teamHash);
    if (!entry)
        co_return;
    const QPointer<BoardTimers> self(this);
    const int generation = ++entry->restoreGeneration;
    ++entry->restoring;
    struct Read {
        std::chrono::milliseconds elapsed;
        TimeLogger::LastStatus last;
    };
    std::optional<Read> read;
    try {
        // The register of teams belongs to the UI thread; the box may be read from any thread.
        std::shared_ptr<boxstore::Box> box = TimeLogger::instance().getOrCreateBoxTeam(entry->record->team);
        const QDateTime now = Clock::instance().now();
        QFuture<Read> reading = onWorker([box = std::move(box), now] {
            const StoredTimeLogBox log(box);
            return Read { TimeLogger::elapsedByLastTimer(log, now), TimeLogger::lastStatusOf(log) };
        });
        read = co_await reading;
    } catch (...) {
        // The timer stays as it is, as with an empty log.
        ErrorZone::capture(std::current_exception(), "time log restore");
    }
    --entry->restoring;
    // Entries are compared, not hashes: a team that left and came back has a new entry under the
    // same hash, with a rebuild of its own.
    if (!self || find(teamHash) != entry)
        co_return;
    // With two overlapping rebuilds numbered 1 and 2, restoreGeneration is 2, so the first drops
    // its result whichever ends first. An empty or unreadable log changes nothing either.
    if (read && read->last.status && generation == entry->restoreGeneration) {
        entry->timer.applyRestore(read->elapsed, read->last.status, read->last.date, Clock::instance().now());
        setOwnStatus(*entry, static_cast<benchly::StatusCode>(static_cast<int>(*read->last.status)));
        // The log's last entry counts as the timer's last change, also from an earlier run.
        if (read->last.date && (!entry->lastChangeAt.isValid() || *read->last.date > entry->lastChangeAt))
            entry->lastChangeAt = *read->last.date;
    }
    emit timerChanged(teamHash);
}

BoardTimers::Marks BoardTimers::_stopRunningForAway()
{
    Marks stopped;
    const std::vector<std::shared_ptr<Entry>> entries = m_entries;
    for (const auto& entry : entries) {
        if (entry->timer.state() != WorkTimer::State::Running)
            continue;
        record(*entry, entry->timer.follow(StatusCode::Pause));
        // The mark is taken after record, so it includes the stop itself: a count of 4 becomes 5,
        // and 5 is marked. A press before the unlock makes it 6, and _restartAfterAway skips the
        // timer.
        stopped.push_back({ entry->teamHash(), entry->changes });
    }
    return stopped;
}

// A rebuild does not raise the count, so a wake-up between stop and restart does not prevent the
// restart; if the rebuild left the timer running, follow adds nothing.
void BoardTimers::_restartAfterAway(const Marks& stopped)
{
    for (const Mark& mark : stopped) {
        if (!isUnchanged(mark))
            continue;
        const std::shared_ptr<Entry> entry = find(mark.teamHash);
        record(*entry, entry->timer.follow(StatusCode::Working));
    }
}

BoardTimers::Marks BoardTimers::runningSince(const QDateTime& since) const
{
    Marks running;
    for (const auto& entry : m_entries) {
        if (entry->timer.state() == WorkTimer::State::Running
            && (!entry->lastChangeAt.isValid() || entry->lastChangeAt <= since))
            running.push_back({ entry->teamHash(), entry->changes });
    }
    return running;
}

bool BoardTimers::isUnchanged(const Mark& mark) const
{
    const std::shared_ptr<Entry> entry = find(mark.teamHash);
    return entry && entry->changes == mark.changes;
}

void BoardTimers::_countAsPause(const Marks& marks, const QDateTime& from, const QDateTime& to)
{
    for (const Mark& mark : marks) {
        if (!isUnchanged(mark))
            continue;
        const std::shared_ptr<Entry> entry = find(mark.teamHash);
        if (entry->timer.state() != WorkTimer::State::Running)
            continue;
        const Team team = entry->record->team;
        // Written with past moments, which record cannot do since it stamps the current time. For
        // 10:12 to 10:54 the log gains a stop and a start 42 minutes apart; the rebuild below then
        // takes those minutes out of the timer.
        appendToLog(team, StatusCode::Pause, from);
        appendToLog(team, StatusCode::Working, to);
        send(entry, StatusCode::Pause);
        send(entry, StatusCode::Working);
        setOwnStatus(*entry, StatusCode::Working);
        // Makes the given marks stale, so a second call with them adds no second pause.
        ++entry->changes;
        entry->lastChangeAt = Clock::instance().now();
        startUnwaited(_restoreLastStateTimer(mark.teamHash));
    }
}
