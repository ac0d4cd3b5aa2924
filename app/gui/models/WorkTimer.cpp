/*
 * Keeps two stopwatches in step and reports what changed as status codes. The state is read from
 * the work stopwatch alone; _start and _stop also end or begin the pause count, so the pause
 * stopwatch runs only while the timer is paused. _clickTimer toggles, while follow moves to a
 * given state and answers nothing when already there. applyRestore sets both stopwatches directly
 * and produces no codes.
 */
#include "gui/models/WorkTimer.h"

#include "core/Helpers/DurationHelper.h"
#include "gui/theme/MaterialColors.h"

#include <algorithm>

using benchly::StatusCode;
using benchly::toInt;

namespace {

const QString kDurationMode = QStringLiteral("smart2");

} // namespace

WorkTimer::State WorkTimer::state() const
{
    if (_stopwatch.isReset)
        return State::Reset;
    return _stopwatch.isRunning() ? State::Running : State::Paused;
}

QString WorkTimer::buttonText() const { return DurationHelper::DurationFormat(_stopwatch.elapsed(), kDurationMode); }

std::optional<QString> WorkTimer::_getPauseTime() const
{
    if (!_stopwatchPause.isRunning())
        return std::nullopt;
    return DurationHelper::DurationFormat(_stopwatchPause.elapsed(), kDurationMode);
}

QColor WorkTimer::_getColorByTimerStatus() const
{
    switch (state()) {
    case State::Reset: return QColor::fromRgba(MaterialColors::red);
    case State::Running: return QColor::fromRgba(MaterialColors::green);
    case State::Paused: break;
    }
    return QColor::fromRgba(MaterialColors::orange);
}

void WorkTimer::_startPause() { _stopwatchPause.start(); }

void WorkTimer::_stopPause() { _stopwatchPause.reset(); }

WorkTimer::Codes WorkTimer::_start()
{
    _stopwatch.start();
    _stopPause();
    return { StatusCode::Working };
}

WorkTimer::Codes WorkTimer::_stop()
{
    _stopwatch.stop();
    _startPause();
    return { StatusCode::Pause };
}

WorkTimer::Codes WorkTimer::_reset()
{
    Codes codes;
    // A running timer answers 2 and then 3, a paused one only 3.
    if (_stopwatch.isRunning())
        codes = _stop();
    _stopwatch.reset();
    _stopPause();
    codes.push_back(StatusCode::Off);
    return codes;
}

WorkTimer::Codes WorkTimer::_clickTimer() { return _stopwatch.isRunning() ? _stop() : _start(); }

WorkTimer::Codes WorkTimer::follow(StatusCode status)
{
    if (status == StatusCode::Working)
        return _stopwatch.isRunning() ? Codes {} : _start();
    if (status == StatusCode::Pause)
        return _stopwatch.isRunning() ? _stop() : Codes {};
    if (status == StatusCode::Off)
        return _stopwatch.isReset ? Codes {} : _reset();
    return {};
}

WorkTimer::Codes WorkTimer::_customStatus(StatusCode code)
{
    Codes codes;
    if (code == StatusCode::Busy && !_stopwatch.isRunning())
        codes = _start();
    // A running timer set to vacation answers 2, 3, 30; a paused one answers only 30 and keeps its
    // work time.
    if ((code == StatusCode::Vacation || code == StatusCode::Sick) && _stopwatch.isRunning())
        codes = _reset();
    codes.push_back(code);
    return codes;
}

void WorkTimer::applyRestore(std::chrono::milliseconds elapsed, const std::optional<qint64>& status,
                             const std::optional<QDateTime>& date, const QDateTime& now)
{
    if (!status)
        return;
    _stopwatch.reset();
    _stopwatch.offset = elapsed;
    _stopwatchPause.reset();
    if (*status == toInt(StatusCode::Working)) {
        _stopwatch.start();
    } else if (*status == toInt(StatusCode::Pause)) {
        // Started and stopped at once so that state() reads Paused with the restored time instead
        // of Reset.
        _stopwatch.start();
        _stopwatch.stop();
        // With a stop logged at 12:00 and a restore at 12:25 the pause starts at 25 minutes;
        // without a date it starts at zero.
        _stopwatchPause.start();
        // A clock set back before the stop shows no negative pause.
        if (date)
            _stopwatchPause.offset = std::chrono::milliseconds(std::max<qint64>(0, date->msecsTo(now)));
    }
}
