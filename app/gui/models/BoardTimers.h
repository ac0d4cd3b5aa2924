#pragma once

#include "core/Events/TimerChangedArgs.h"
#include "core/Events/WakeupArgs.h"
#include "core/records/TeamComplex.h"
#include "gui/models/WorkTimer.h"
#include "protocol/StatusCode.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The work timers of the board, one per shown team, and the one place that changes them: the
// user's presses on a row, a status of the user that the server reports for a team, and the
// rebuild from the time log after a wake-up all arrive here. Every status a timer produces is
// appended to the team's time log (start, stop and reset only), set as the user's entry in the
// team's member list and in the team collection, and sent to the server without waiting (each
// team's statuses one after another, in order); then
// timerChanged tells the rows to repaint. While "isSyncTimerButton" is on, a start, stop or
// reset the user makes on one row is repeated on every other row. Everything runs on the UI
// thread.
class BoardTimers final : public QObject {
    Q_OBJECT
public:
    // Listens to the team collection's reports of the user's status on the server.
    explicit BoardTimers(QObject* parent = nullptr);
    ~BoardTimers() override;

    // The shown teams, in row order. A team new to the board gets a fresh timer, which is
    // rebuilt from the time log (without waiting); a known team keeps its timer and takes the
    // fresh record; a team no longer shown takes its timer with it.
    void setTeams(const std::vector<std::shared_ptr<TeamComplex>>& records);
    // The timer of a shown team; nullptr for any other.
    const WorkTimer* timer(const QString& teamHash) const;
    // Whether a rebuild from the time log is still reading the team's log.
    bool isRestoring(const QString& teamHash) const;
    // Whether statuses are still on their way to the server (also those of teams that have left
    // the board since).
    bool isSending() const { return *m_sendQueues > 0; }

    // --- the user, on one row -----------------------------------------------------------------
    // The timer button: stops a running timer, otherwise starts it.
    void _clickTimer(const QString& teamHash);
    // The reset dialog's confirmation.
    void confirmReset(const QString& teamHash);
    // Busy (11), vacation (30) or sick (31), with what they do to the timer. Not repeated on the
    // other rows.
    void _customStatus(const QString& teamHash, benchly::StatusCode code);

    // --- requests from elsewhere --------------------------------------------------------------
    // Brings the timer of args.teamHash (of every row when none) into line with args.status;
    // nothing of it is repeated on other rows.
    void _listenerExternalEventChangeTimer(const TimerChangedArgs& args);
    // The machine slept or the clock jumped: every timer is rebuilt from the time log.
    void _listenerExternalEventWakeup(const WakeupArgs& args);
    // Rebuilds the team's timer from its time log, read on a worker; logs and sends nothing but
    // sets the logged status as the user's in the row and in the collection. A press meanwhile
    // acts on the timer as it is, and the rebuild then sets it again from what it read; of
    // overlapping rebuilds the last one started decides.
    QCoro::Task<> _restoreLastStateTimer(QString teamHash);

    // --- the user away from the desk -----------------------------------------------------------
    // A timer as the board saw it: its team and how many changes it had been through then.
    struct Mark {
        QString teamHash;
        int changes = 0;
    };
    using Marks = std::vector<Mark>;
    // Stops every running timer, each as a press would (logged, sent, repainted) but repeated on
    // no other row; answers the timers it stopped.
    Marks _stopRunningForAway();
    // Starts again each of the stopped timers that nobody changed since; the others stay as
    // they are. Repeated on no other row.
    void _restartAfterAway(const Marks& stopped);
    // The running timers whose last change (the log's last entry included) came no later than
    // `since`.
    Marks runningSince(const QDateTime& since) const;
    // Whether the marked timer is still shown and has not changed since it was marked.
    bool isUnchanged(const Mark& mark) const;
    // The time from `from` to `to` was a pause: each marked timer that still runs unchanged gets
    // a stop at `from` and a start at `to` in its log, sends both statuses in that order and is
    // rebuilt from the log, so the time away leaves the work time.
    void _countAsPause(const Marks& marks, const QDateTime& from, const QDateTime& to);

signals:
    // The team's timer or the user's status in it changed; its row repaints.
    void timerChanged(const QString& teamHash);

private:
    struct Entry;

    std::shared_ptr<Entry> find(const QString& teamHash) const;
    // Records each code in order, then tells the row once.
    void record(Entry& entry, const WorkTimer::Codes& codes);
    // Appends 1, 2 and 3 to the time log; sets the code as the user's status in the row and in
    // the collection; sends it to the server without waiting.
    void _changeStatus(Entry& entry, benchly::StatusCode code);
    void setOwnStatus(Entry& entry, benchly::StatusCode status);
    // Sends the team's statuses without waiting, one after another in the order given, so that
    // the server ends with the last (a stop before a reset, a pause before a start).
    void send(const std::shared_ptr<Entry>& entry, benchly::StatusCode code);
    static QCoro::Task<> sendInOrder(std::shared_ptr<Entry> entry, std::shared_ptr<int> queues);
    // While "isSyncTimerButton" is on, repeats a change the user made on one row on the others.
    void _timerChangeFallback(const Entry& from, benchly::StatusCode status);
    // Appends [code, moment] to the team's time log; a log that cannot be written is reported
    // and does not stop the caller.
    static void appendToLog(const Team& team, benchly::StatusCode code, const QDateTime& moment);

    std::vector<std::shared_ptr<Entry>> m_entries;
    // The send queues at work; shared with them, as they may outlive the board.
    std::shared_ptr<int> m_sendQueues = std::make_shared<int>(0);
};
