#pragma once

#include "Events/Event.h"
#include "Events/TimerChangedArgs.h"
#include "Events/WakeupArgs.h"
#include "models/StopwatchTimer.h"
#include "models/TeamComplex.h"

#include <QCoroTask>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The user's own work timer in one team: a work stopwatch and a pause stopwatch, always in
// one of three states (reset, running, paused). Every start (1), stop (2) and reset (3) is
// appended to the team's time log, becomes the user's status in the team and is sent to the
// server without waiting. Created with the team's row; rebuilt from the time log at creation
// and after every wake-up. Everything runs on the UI thread.
class WorkTimer : public QObject {
    Q_OBJECT
public:
    enum class State { Reset, Running, Paused };

    // Subscribes to both events; the events must outlive the timer. The record is the team
    // collection's (its userCollection is the row's member list, the user first).
    WorkTimer(std::shared_ptr<TeamComplex> record, Event<TimerChangedArgs>& eventTimerChanged,
              Event<WakeupArgs>& eventWakeup, QObject* parent = nullptr);
    // Unsubscribes and stops both stopwatches.
    ~WorkTimer() override;

    // Told after the user started (1), stopped (2) or reset (3) the timer by hand.
    std::function<void(int)> onTimerChange;

    const std::shared_ptr<TeamComplex>& record() const { return m_record; }
    // A fresh record for the same team (after a sync); the stopwatches stay as they are.
    void setRecord(std::shared_ptr<TeamComplex> record);

    State state() const;
    // The work time as the button shows it ("smart2").
    QString buttonText() const;
    // The pause time ("smart2") while the pause stopwatch runs, else nothing.
    std::optional<QString> _getPauseTime() const;
    // Red while reset, green while running, orange while paused.
    QColor _getColorByTimerStatus() const;

    void _startPause();
    void _stopPause();
    void _start();
    void _stop();
    void _reset();
    // The button: stops a running timer, otherwise starts it; tells onTimerChange.
    void _clickTimer();
    // The reset dialog's confirmation: resets and tells onTimerChange 3.
    void confirmReset();
    // Logs codes 1, 2 and 3, sets the code as the user's status in the row and in the team
    // collection, sends it to the server without waiting, and asks for a redraw.
    void _changeStatus(int code);
    // Rebuilds both stopwatches from the time log; logs and sends nothing. The log is read on a
    // worker (a log without a reset is read to its first entry); a press meanwhile acts on the
    // timers as they are, and the restore then sets them again from what it read.
    QCoro::Task<> _restoreLastStateTimer();
    void _listenerExternalEventChangeTimer(int status, const std::optional<QString>& teamHash);
    QCoro::Task<> _listenerExternalEventWakeup();
    // Whether a restore is still reading the log.
    bool isRestoring() const { return m_restoring > 0; }

    StopwatchTimer _stopwatch;
    StopwatchTimer _stopwatchPause;

signals:
    // The shown state changed; the row redraws.
    void changed();
    // A restore has finished (also when it found an empty log or failed).
    void restored();

private:
    void setOwnStatus(int code);
    void applyRestore(std::chrono::milliseconds elapsed, const std::optional<qint64>& status,
                      const std::optional<QDateTime>& date);

    std::shared_ptr<TeamComplex> m_record;
    EventSubscription m_timerChangedSubscription;
    EventSubscription m_wakeupSubscription;
    int m_restoring = 0;
    int m_restoreGeneration = 0;
};
