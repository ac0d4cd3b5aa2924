/*
 * Runs the task on a thread that sleeps on a condition variable between runs, so that destruction
 * cuts the sleep short.
 */
#include "storage/PeriodicTask.h"

namespace bserver {

PeriodicTask::PeriodicTask(std::chrono::milliseconds interval, std::function<void()> task)
    : m_interval(interval)
    , m_task(std::move(task))
    , m_thread([this] {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, m_interval, [this] { return m_closing; })) {
            // Unlocked, so the destructor can set m_closing during a run.
            lock.unlock();
            m_task();
            lock.lock();
        }
    })
{ }

PeriodicTask::~PeriodicTask()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

} // namespace bserver
