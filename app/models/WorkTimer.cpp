/*
 * Runs the work and pause stopwatches of one team and keeps the time log, the team record and the
 * server in step with them. Clicks, a confirmed reset and external timer events end in _start(),
 * _stop() or _reset(), which pass through _changeStatus() to log, store and send the code. On
 * construction and after a wake-up the state is instead rebuilt from the log by a coroutine that
 * reads on a worker thread and applies the result through applyRestore().
 */
#include "models/WorkTimer.h"

#include "Api/Api.h"
#include "Api/Unwaited.h"
#include "Helpers/Clock.h"
#include "Helpers/DurationHelper.h"
#include "Helpers/MaterialColors.h"
#include "Helpers/Worker.h"
#include "models/StoredTimeLogBox.h"
#include "models/TeamDataCore.h"
#include "models/TimeLogger.h"
#include "platform/ErrorZone.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

constexpr int kStart = 1;
constexpr int kStop = 2;
constexpr int kReset = 3;

const QString kDurationMode = QStringLiteral("smart2");

} // namespace

WorkTimer::WorkTimer(std::shared_ptr<TeamComplex> record, Event<TimerChangedArgs>& eventTimerChanged,
                     Event<WakeupArgs>& eventWakeup, QObject* parent)
    : QObject(parent)
    , m_record(std::move(record))
{
    ErrorZone::startDetached(_restoreLastStateTimer());
    m_timerChangedSubscription = eventTimerChanged.subscribe(
        [this](const TimerChangedArgs& args) { _listenerExternalEventChangeTimer(args.status, args.teamHash); });
    m_wakeupSubscription = eventWakeup.subscribe(
        [this](const WakeupArgs&) { ErrorZone::startDetached(_listenerExternalEventWakeup()); });
}

WorkTimer::~WorkTimer()
{
    // Both subscribed lambdas capture this, so they must not be called once the timer is gone.
    m_timerChangedSubscription.unsubscribe();
    m_wakeupSubscription.unsubscribe();
    _stopwatch.stop();
    _stopwatchPause.stop();
}

void WorkTimer::setRecord(std::shared_ptr<TeamComplex> record)
{
    m_record = std::move(record);
}

WorkTimer::State WorkTimer::state() const
{
    // Must come first: a reset stopwatch is not running either and would otherwise count as
    // Paused.
    if (_stopwatch.isReset)
        return State::Reset;
    return _stopwatch.isRunning() ? State::Running : State::Paused;
}

QString WorkTimer::buttonText() const
{
    return DurationHelper::DurationFormat(_stopwatch.elapsed(), kDurationMode);
}

std::optional<QString> WorkTimer::_getPauseTime() const
{
    if (!_stopwatchPause.isRunning())
        return std::nullopt;
    return DurationHelper::DurationFormat(_stopwatchPause.elapsed(), kDurationMode);
}

QColor WorkTimer::_getColorByTimerStatus() const
{
    switch (state()) {
    case State::Reset:
        return QColor::fromRgba(MaterialColors::red);
    case State::Running:
        return QColor::fromRgba(MaterialColors::green);
    case State::Paused:
        break;
    }
    return QColor::fromRgba(MaterialColors::orange);
}

void WorkTimer::_startPause()
{
    _stopwatchPause.start();
}

void WorkTimer::_stopPause()
{
    _stopwatchPause.reset();
}

void WorkTimer::_start()
{
    _stopwatch.start();
    _changeStatus(kStart);
    _stopPause();
}

void WorkTimer::_stop()
{
    _stopwatch.stop();
    _startPause();
    _changeStatus(kStop);
}

void WorkTimer::_reset()
{
    // A running timer is stopped first, so the log receives a stop and then a reset, and changed()
    // is emitted for each.
    if (_stopwatch.isRunning())
        _stop();
    _stopwatch.reset();
    _stopPause();
    _changeStatus(kReset);
}

void WorkTimer::_clickTimer()
{
    // A paused and a reset timer both take the start branch. onTimerChange is called here and in
    // confirmReset(), but not for external events, so those are not echoed back through it.
    if (_stopwatch.isRunning()) {
        _stop();
        if (onTimerChange)
            onTimerChange(kStop);
    } else {
        _start();
        if (onTimerChange)
            onTimerChange(kStart);
    }
}

void WorkTimer::confirmReset()
{
    _reset();
    if (onTimerChange)
        onTimerChange(kReset);
}

// Changes the status in the local data only, in the first entry of the user collection and in
// TeamDataCore; applyRestore() uses it for that reason.
void WorkTimer::setOwnStatus(int code)
{
    if (!m_record->userCollection.isEmpty())
        m_record->userCollection.first().status = code;
    TeamDataCore::instance().setMyStatusToTeam(m_record->team.teamHash, code);
}

void WorkTimer::_changeStatus(int code)
{
    if (code == kStart || code == kStop || code == kReset) {
        // A log that cannot be written must not keep the status from the row and the server.
        try {
            TimeLogger::instance().addLogTeam(m_record->team, code, Clock::instance().now());
        } catch (...) {
            ErrorZone::capture(std::current_exception(), "time log append");
        }
    }
    setOwnStatus(code);
    startUnwaited(Api::sendTeamStatus(m_record->team, static_cast<benchly::StatusCode>(code)));
    emit changed();
}

QCoro::Task<> WorkTimer::_restoreLastStateTimer()
{
    // The timer can be destroyed while the coroutine waits for the worker, so members may be
    // touched after co_await only if this pointer is still set.
    QPointer<WorkTimer> self(this);
    // Each restore takes the next number. If a second one starts while the first is reading, the
    // counter is at 2 and the first, holding 1, drops its result but still emits restored().
    const int generation = ++m_restoreGeneration;
    ++m_restoring;
    struct Read {
        std::chrono::milliseconds elapsed;
        TimeLogger::LastStatus last;
    };
    std::optional<Read> read;
    try {
        // The register of teams belongs to the UI thread; the box may be read from any thread.
        std::shared_ptr<boxstore::Box> box = TimeLogger::instance().getOrCreateBoxTeam(m_record->team);
        const QDateTime now = Clock::instance().now();
        QFuture<Read> reading = onWorker([box = std::move(box), now] {
            const StoredTimeLogBox log(box);
            return Read { TimeLogger::elapsedByLastTimer(log, now), TimeLogger::lastStatusOf(log) };
        });
        read = co_await reading;
    } catch (...) {
        // The timers stay as they are, as with an empty log.
        ErrorZone::capture(std::current_exception(), "time log restore");
    }
    if (!self)
        co_return;
    // Read errors are caught above, so the count of running restores goes down after a failed read
    // as well.
    --m_restoring;
    // Of overlapping restores (two wake-ups in a row) the last one started decides.
    if (read && generation == m_restoreGeneration)
        applyRestore(read->elapsed, read->last.status, read->last.date);
    emit restored();
}

void WorkTimer::applyRestore(std::chrono::milliseconds elapsed, const std::optional<qint64>& status,
                             const std::optional<QDateTime>& date)
{
    // Without a last status the stopwatches keep what they have.
    if (!status)
        return;
    _stopwatch.reset();
    _stopwatch.offset = elapsed;
    _stopwatchPause.reset();
    if (*status == kStart) {
        _stopwatch.start();
    } else if (*status == kStop) {
        // reset() has just run, so a start followed at once by a stop makes state() give Paused
        // instead of Reset, with the logged work time as offset.
        _stopwatch.start();
        _stopwatch.stop();
        _stopwatchPause.start();
        // A clock set back before the stop shows no negative pause.
        if (date)
            _stopwatchPause.offset
                = std::chrono::milliseconds(std::max<qint64>(0, date->msecsTo(Clock::instance().now())));
    }
    // Not _changeStatus(): the status came from the log, so it must not be logged again or sent to
    // the server.
    setOwnStatus(static_cast<int>(*status));
    emit changed();
}

void WorkTimer::_listenerExternalEventChangeTimer(int status, const std::optional<QString>& teamHash)
{
    // An event without a hash applies to this timer whatever its team.
    if (teamHash && *teamHash != m_record->team.teamHash)
        return;
    // Each branch acts only if the state would change, so a repeated start adds no second log
    // entry; a stop for a reset timer does nothing.
    if (status == kStart) {
        if (!_stopwatch.isRunning())
            _start();
    } else if (status == kStop) {
        if (_stopwatch.isRunning())
            _stop();
    } else if (status == kReset) {
        if (!_stopwatch.isReset)
            _reset();
    }
}

QCoro::Task<> WorkTimer::_listenerExternalEventWakeup()
{
    QPointer<WorkTimer> self(this);
    co_await _restoreLastStateTimer();
    // applyRestore() emits changed() only when it finds a status; this one also comes when nothing
    // was restored, so the display catches up after the wake-up.
    if (self)
        emit changed();
}
