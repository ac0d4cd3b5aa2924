#include "http/LogWriter.h"

#include <cerrno>
#include <unistd.h>

namespace bserver {

LogWriter::LogWriter(int fd)
    : m_fd(fd)
    , m_thread([this] { run(); })
{ }

LogWriter::~LogWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void LogWriter::append(std::string_view line)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.size() + line.size() >= kMaxPendingBytes) {
            ++m_dropped;
            return;
        }
        m_pending.append(line);
        m_pending.push_back('\n');
        wake = m_idle;
        m_idle = false;
    }
    if (wake)
        m_wake.notify_one();
}

void LogWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_flushing = true;
    m_wake.notify_one();
    m_written.wait(lock, [this] { return m_pending.empty() && m_dropped == 0 && !m_writing; });
    m_flushing = false;
}

void LogWriter::run()
{
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_pending.empty() && m_dropped == 0 && !m_closing) {
            m_idle = true;
            m_wake.wait(lock, [this] { return m_closing || !m_pending.empty() || m_dropped > 0; });
            m_idle = false;
        }
        if (m_pending.empty() && m_dropped == 0)
            return; // closing, and everything is written
        batch.swap(m_pending);
        if (m_dropped > 0) {
            batch += "log: " + std::to_string(m_dropped) + " lines dropped\n";
            m_dropped = 0;
        }
        m_writing = true;
        lock.unlock();
        writeAll(batch);
        batch.clear();
        // The buffer keeps its capacity, bounded by what piles up during one write.
        if (batch.capacity() > 1 << 20)
            batch.shrink_to_fit();
        lock.lock();
        m_writing = false;
        if (m_pending.empty())
            m_written.notify_all();
        // Lines that come during the rest need no wake: they go with the next write.
        m_wake.wait_for(lock, kRest, [this] { return m_closing || m_flushing; });
    }
}

void LogWriter::writeAll(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // nowhere to write the log: the server goes on without it
        done += static_cast<std::size_t>(n);
    }
}

} // namespace bserver
