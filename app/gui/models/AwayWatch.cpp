/*
 * Notices when the user leaves while timers run, and settles what happens to that time. A poll
 * reads the idle time; once it reaches the threshold, the running timers are remembered as an
 * absence, and the first shorter reading means the user is back and raises a question about them.
 * answer() or withdraw() ends that question. A session lock takes another path: it drops both
 * absence and question, and may stop the timers until the unlock.
 */
#include "gui/models/AwayWatch.h"

#include "core/diagnostics/ErrorZone.h"
#include "core/records/SettingsApp.h"
#include "platform/IAwayMonitor.h"
#include "core/time/Clock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Dropping the seconds keeps the minute count in step with the times shown: 09:00:50 to 09:05:10
// reads as 09:00 to 09:05, 5 min, although only 4 min 20 s passed.
QDateTime toMinute(const QDateTime& moment)
{
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

} // namespace

QString AwayWatch::Question::text() const
{
    const qint64 minutes = toMinute(from).secsTo(toMinute(to)) / 60;
    return QStringLiteral("You were away from %1 to %2 (%3 min).")
        .arg(from.toString(QStringLiteral("HH:mm")), to.toString(QStringLiteral("HH:mm")))
        .arg(minutes);
}

AwayWatch::AwayWatch(BoardTimers& timers, IAwayMonitor* monitor, QObject* parent)
    : QObject(parent)
    , m_timers(timers)
    , m_monitor(monitor)
{
    if (m_monitor)
        m_monitor->addListener(this);
    m_poll = ErrorZone::startTimer(this, pollIntervalMs, [this] { _pollIdle(); });
    // A press on one of the asked-about timers (or any other change of it) ends the question.
    connect(&m_timers, &BoardTimers::timerChanged, this, [this] {
        if (m_question
            && !std::all_of(m_question->timers.begin(), m_question->timers.end(),
                            [this](const BoardTimers::Mark& mark) { return m_timers.isUnchanged(mark); }))
            withdraw();
    });
}

AwayWatch::~AwayWatch()
{
    if (m_monitor)
        m_monitor->removeListener(this);
}

void AwayWatch::_pollIdle()
{
    if (!m_monitor || !SettingsApp::getIsAskAfterIdle() || !m_monitor->canMeasureIdle() || m_monitor->isLocked()) {
        stopWaiting();
        return;
    }
    // Without a running timer there is nothing to ask about, and the bus is left alone.
    if (!m_away && m_timers.runningSince(Clock::instance().now()).empty())
        return;
    // One question at a time: a bus that is slow to answer is not asked again meanwhile.
    if (m_querying)
        return;
    // Set before the call, so that an answer given at once still clears it.
    m_querying = true;
    // The answer may come after this object is gone.
    const QPointer<AwayWatch> self(this);
    m_monitor->queryIdle([self](std::optional<std::chrono::milliseconds> idle) {
        if (!self)
            return;
        self->m_querying = false;
        self->onIdle(idle);
    });
}

void AwayWatch::onIdle(std::optional<std::chrono::milliseconds> idle)
{
    if (!idle)
        return;
    const QDateTime now = Clock::instance().now();
    if (!m_away) {
        const auto threshold = std::chrono::minutes(qRound(SettingsApp::getIdleMinutes()));
        if (*idle < threshold)
            return;
        // The absence began at the last input: 6 minutes idle at 10:06 gives 10:00.
        const QDateTime since = now.addMSecs(-idle->count());
        BoardTimers::Marks running = m_timers.runningSince(since);
        if (running.empty())
            return;
        m_away = Away { since, *idle, std::move(running) };
        m_poll->setInterval(returnPollIntervalMs);
        return;
    }
    // Idle time only grows while nobody touches the machine. After a reading of 6 minutes, 6.5
    // means still away; 10 seconds at 10:20:00 means a return at 10:19:50.
    if (*idle >= m_away->lastIdle) {
        m_away->lastIdle = *idle;
        return;
    }
    // Input came: the last poll saw a longer time without any.
    const Away away = std::move(*m_away);
    // Clears m_away, which is why the absence was moved out first.
    stopWaiting();
    ask(away, now.addMSecs(-idle->count()));
}

void AwayWatch::ask(const Away& away, const QDateTime& returnedAt)
{
    // Timers changed during the absence are left out; with none remaining, no question is asked.
    BoardTimers::Marks unchanged;
    std::copy_if(away.timers.begin(), away.timers.end(), std::back_inserter(unchanged),
                 [this](const BoardTimers::Mark& mark) { return m_timers.isUnchanged(mark); });
    if (unchanged.empty())
        return;
    withdraw();
    // Each question gets a new id, so a late answer to an earlier one is ignored.
    m_question = Question { ++m_lastQuestionId, away.since, returnedAt, std::move(unchanged) };
    emit questionAsked(*m_question);
}

void AwayWatch::answer(int questionId, Answer answer)
{
    if (!m_question || m_question->id != questionId)
        return;
    const Question question = std::move(*m_question);
    // Closed before the timers are touched: their timerChanged would otherwise find the question
    // open and withdraw it.
    m_question.reset();
    if (answer == Answer::CountAsPause)
        m_timers._countAsPause(question.timers, question.from, Clock::instance().now());
}

void AwayWatch::withdraw()
{
    if (!m_question)
        return;
    const int id = m_question->id;
    // Reset before the signal, so a slot that calls back finds no open question.
    m_question.reset();
    emit questionWithdrawn(id);
}

void AwayWatch::stopWaiting()
{
    m_away.reset();
    m_poll->setInterval(pollIntervalMs);
}

void AwayWatch::onSessionLocked()
{
    withdraw();
    stopWaiting();
    // A repeated lock signal must not replace the remembered timers with a list taken after they
    // were stopped.
    if (m_lockStopped || !SettingsApp::getIsPauseOnLock())
        return;
    m_lockStopped = true;
    m_stoppedByLock = m_timers._stopRunningForAway();
}

void AwayWatch::onSessionUnlocked()
{
    // The setting is not read again: timers stopped by the lock restart even if it was switched
    // off since.
    if (!m_lockStopped)
        return;
    m_lockStopped = false;
    const BoardTimers::Marks stopped = std::exchange(m_stoppedByLock, {});
    m_timers._restartAfterAway(stopped);
}
