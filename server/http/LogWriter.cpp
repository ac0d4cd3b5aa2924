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
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        wasEmpty = m_pending.empty();
        m_pending.append(line);
        m_pending.push_back('\n');
    }
    // A writer that finds lines waiting when it finishes a write takes them without a wake.
    if (wasEmpty)
        m_wake.notify_one();
}

void LogWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_pending.empty() && !m_writing; });
}

void LogWriter::run()
{
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closing || !m_pending.empty(); });
        if (m_pending.empty())
            return; // closing, and everything is written
        batch.swap(m_pending);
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
