#include "models/WorkTimer.h"

#include "Api/Api.h"
#include "Api/Unwaited.h"
#include "Helpers/Clock.h"
#include "Helpers/DurationHelper.h"
#include "Helpers/MaterialColors.h"
#include "models/TeamDataCore.h"
#include "models/TimeLogger.h"
#include "platform/ErrorZone.h"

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
    _restoreLastStateTimer();
    m_timerChangedSubscription = eventTimerChanged.subscribe(
        [this](const TimerChangedArgs& args) { _listenerExternalEventChangeTimer(args.status, args.teamHash); });
    m_wakeupSubscription = eventWakeup.subscribe([this](const WakeupArgs&) { _listenerExternalEventWakeup(); });
}

WorkTimer::~WorkTimer()
{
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
    if (_stopwatch.isRunning())
        _stop();
    _stopwatch.reset();
    _stopPause();
    _changeStatus(kReset);
}

void WorkTimer::_clickTimer()
{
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
    startUnwaited(Api::sendTeamStatus(m_record->team, code));
    emit changed();
}

void WorkTimer::_restoreLastStateTimer()
{
    std::chrono::milliseconds elapsed;
    TimeLogger::LastStatus last;
    try {
        TimeLogger& logger = TimeLogger::instance();
        elapsed = logger.calcElapsedByLastTimer(m_record->team);
        last = logger.getLastStatusWasRun(m_record->team);
    } catch (...) {
        // The timers stay as they are, as with an empty log.
        ErrorZone::capture(std::current_exception(), "time log restore");
        return;
    }
    if (!last.status)
        return;

    _stopwatch.reset();
    _stopwatch.offset = elapsed;
    _stopwatchPause.reset();
    if (*last.status == kStart) {
        _stopwatch.start();
    } else if (*last.status == kStop) {
        _stopwatch.start();
        _stopwatch.stop();
        _stopwatchPause.start();
        // A clock set back before the stop shows no negative pause.
        if (last.date)
            _stopwatchPause.offset
                = std::chrono::milliseconds(std::max<qint64>(0, last.date->msecsTo(Clock::instance().now())));
    }
    setOwnStatus(static_cast<int>(*last.status));
    emit changed();
}

void WorkTimer::_listenerExternalEventChangeTimer(int status, const std::optional<QString>& teamHash)
{
    if (teamHash && *teamHash != m_record->team.teamHash)
        return;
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

void WorkTimer::_listenerExternalEventWakeup()
{
    _restoreLastStateTimer();
    emit changed();
}
