/*
 * Computes statistics or text from a team's log in a job handed to onWorker. computeOnWorker
 * obtains the box from the logger, copies its entries to memory inside the job, runs the given
 * computation on the copy and awaits the outcome. stat and render differ only in that computation.
 * When it removed repeated events from the copy, the stored box is cleaned as well after the wait.
 */
#include "core/models/TimeLogWorker.h"

#include "core/models/MemoryTimeLogBox.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TimeLogger.h"

#include "core/async/Worker.h"

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::atomic<int> g_running { 0 };
std::function<void()> g_beforeCompute;

struct Running {
    Running() { ++g_running; }
    ~Running() { --g_running; }
};

template <class T> struct Outcome {
    T value {};
    bool cleaned = false; // the copy lost repeated events
    std::string error; // set when the computation failed
};

// The box's entries, read in one locked step.
MemoryTimeLogBox snapshot(const boxstore::Box& box)
{
    MemoryTimeLogBox log;
    for (const boxstore::Value& value : box.values())
        log.append(StoredTimeLogBox::fromValue(value));
    return log;
}

template <class T, class Compute> QCoro::Task<T> computeOnWorker(TimeLogger& logger, Team team, Compute compute)
{
    // Lives in the coroutine's frame, so the count covers the wait and the cleaning, and it also
    // drops when an exception leaves.
    Running running;
    const std::shared_ptr<boxstore::Box> box = logger.getOrCreateBoxTeam(team);
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    auto job = [box, compute, before = g_beforeCompute]() {
        Outcome<T> result;
        try {
            if (before)
                before();
            MemoryTimeLogBox log = snapshot(*box);
            // Inside this block the name now means the entry count and hides the captured hook.
            const qsizetype before = log.length();
            result.value = compute(log);
            result.cleaned = log.length() != before;
        } catch (const std::exception& error) {
            // The error crosses over as text; the coroutine throws it again as std::runtime_error,
            // whatever its first type was.
            result.error = error.what();
        }
        return result;
    };
    QFuture<Outcome<T>> future = onWorker(std::move(job));
    Outcome<T> outcome = co_await future;
    if (!outcome.error.empty())
        throw std::runtime_error(outcome.error);
    // The box may have been closed during the wait. Its own entries are searched afresh, since
    // positions in the copy need not match it any more.
    if (outcome.cleaned && box->isOpen()) {
        StoredTimeLogBox stored(box);
        TimeLogger::deleteDuplicatesInTimeLog(stored);
    }
    co_return std::move(outcome.value);
}

} // namespace

QCoro::Task<std::optional<TimeStatBatch>> TimeLogWorker::stat(TimeLogger& logger, Team team, QDateTime end,
                                                              QDateTime start)
{
    auto compute = [end, start](MemoryTimeLogBox& log) { return TimeLogger::statOfLog(log, end, start); };
    std::optional<TimeStatBatch> result = co_await computeOnWorker<std::optional<TimeStatBatch>>(logger, team, compute);
    co_return result;
}

QCoro::Task<QString> TimeLogWorker::render(TimeLogger& logger, Team team, int viewMode, QDateTime end, QDateTime start)
{
    auto compute = [viewMode, end, start](MemoryTimeLogBox& log) {
        // Mode 1 gives the raw log and ignores both dates. Higher modes are shifted by one, so 2
        // becomes toMarkDown(1), and a missing batch gives an empty text.
        if (viewMode == 1)
            return TimeLogger::rawLog(log);
        const std::optional<TimeStatBatch> batch = TimeLogger::statOfLog(log, end, start);
        return batch ? batch->toMarkDown(viewMode - 1) : QString();
    };
    QString text = co_await computeOnWorker<QString>(logger, team, compute);
    co_return text;
}

int TimeLogWorker::running() { return g_running.load(); }

void TimeLogWorker::setBeforeCompute(std::function<void()> hook) { g_beforeCompute = std::move(hook); }
