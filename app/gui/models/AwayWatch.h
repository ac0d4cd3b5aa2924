#pragma once

#include "gui/models/BoardTimers.h"
#include "platform/IAwayListener.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class IAwayMonitor;
class QTimer;

// The board's answer to the user being away, on top of the board's timers:
// - while "isPauseOnLock" is on, a lock of the session stops every running timer, and the
//   unlock starts exactly those again, unless the user changed one meanwhile;
// - while "isAskAfterIdle" is on, a timer that runs while no input arrives for "idleMinutes"
//   makes the board wait for the user's return; at the first input it asks whether the time
//   away was work. "Count as pause" puts a stop at the last input before and a start at the
//   answer into the log. Nothing is asked when a timer changed after the last input.
// The monitor may be missing (then nothing happens); it must outlive the watch.
class AwayWatch final : public QObject, public IAwayListener {
    Q_OBJECT
public:
    // How often the idle time is read while the user is here, and while the board waits for
    // the return (so that the question comes right after it).
    static constexpr int pollIntervalMs = 10'000;
    static constexpr int returnPollIntervalMs = 1'000;

    struct Question {
        int id = 0;
        // The last input before the time away, and the first one after it.
        QDateTime from;
        QDateTime to;
        // The timers that ran through the time away.
        BoardTimers::Marks timers;

        // "You were away from 10:12 to 10:54 (42 min)."
        QString text() const;
    };
    enum class Answer {
        KeepAsWork,
        CountAsPause
    };

    AwayWatch(BoardTimers& timers, IAwayMonitor* monitor, QObject* parent = nullptr);
    ~AwayWatch() override;

    // One look at the idle time (what the poll timer runs).
    void _pollIdle();
    // The user's answer to the question `questionId`; an answer to a question that is no
    // longer open changes nothing.
    void answer(int questionId, Answer answer);

    const std::optional<Question>& openQuestion() const { return m_question; }
    // The board waits for the user's return.
    bool isWaitingForReturn() const { return m_away.has_value(); }
    // An idle time was asked for and its answer has not come back yet.
    bool isQuerying() const { return m_querying; }
    // The timers the lock stopped, to start at the unlock.
    const BoardTimers::Marks& stoppedByLock() const { return m_stoppedByLock; }

    void onSessionLocked() override;
    void onSessionUnlocked() override;

signals:
    // A question for the user; it stays open until answered or withdrawn.
    void questionAsked(const AwayWatch::Question& question);
    // The question can no longer be answered: a newer one came, one of its timers changed, or
    // the session locked.
    void questionWithdrawn(int questionId);

private:
    struct Away {
        QDateTime since;
        std::chrono::milliseconds lastIdle;
        BoardTimers::Marks timers;
    };

    void onIdle(std::optional<std::chrono::milliseconds> idle);
    void ask(const Away& away, const QDateTime& returnedAt);
    void withdraw();
    void stopWaiting();

    BoardTimers& m_timers;
    IAwayMonitor* m_monitor;
    QTimer* m_poll = nullptr;
    bool m_querying = false;
    std::optional<Away> m_away;
    std::optional<Question> m_question;
    int m_lastQuestionId = 0;
    BoardTimers::Marks m_stoppedByLock;
    bool m_lockStopped = false;
};
