#include "http/LogWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace bserver;

namespace {

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = std::filesystem::temp_directory_path()
            / ("benchly-logwriter-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override
    {
        ::close(m_fd);
        std::filesystem::remove(m_path);
    }
    std::vector<std::string> lines() const
    {
        std::ifstream in(m_path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    std::filesystem::path m_path;
    int m_fd = -1;
};

// Lines from several threads all arrive whole, each thread's in its own order, and flush()
// returns only once everything appended before it is in the file.
TEST_F(LogWriterTest, LinesFromManyThreadsArriveWholeAndInOrderByFlush)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 5000;
    LogWriter writer(m_fd);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < kLines; ++i)
                writer.append("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    writer.flush();

    auto written = lines();
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    for (const auto& line : written) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]) << "out of order: " << line;
        next[t] = i + 1;
    }
}

// What is still waiting when the writer goes is written before its destructor returns.
TEST_F(LogWriterTest, DestructionWritesWhatIsStillWaiting)
{
    {
        LogWriter writer(m_fd);
        for (int i = 0; i < 1000; ++i)
            writer.append("line " + std::to_string(i));
    }
    auto written = lines();
    ASSERT_EQ(written.size(), 1000u);
    EXPECT_EQ(written.front(), "line 0");
    EXPECT_EQ(written.back(), "line 999");
}

// A log that cannot be written (its descriptor closed) costs the server nothing: appends and
// flush return.
TEST_F(LogWriterTest, AnUnwritableDescriptorNeitherBlocksNorThrows)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]); // nobody reads: every write fails with EPIPE
    std::signal(SIGPIPE, SIG_IGN);
    {
        LogWriter writer(fds[1]);
        for (int i = 0; i < 100; ++i)
            writer.append("lost");
        writer.flush();
    }
    ::close(fds[1]);
}

// A log that takes lines slower than they come (a pipe nobody reads for a while) neither
// blocks the appends nor holds more than its queue's cap: what does not fit is dropped and
// counted, and the count is written once the log moves again.
TEST_F(LogWriterTest, AStalledLogDropsAndCountsInsteadOfBlockingOrGrowing)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    constexpr std::size_t kLines = 50'000;
    const std::string line(99, 'x'); // 100 bytes with its line end: 5 MB, five times the cap
    auto writer = std::make_unique<LogWriter>(fds[1]);
    for (std::size_t i = 0; i < kLines; ++i)
        writer->append(line); // the pipe is full after 64 KiB: each returns all the same
    std::string read;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            read.append(buffer, static_cast<std::size_t>(n));
    });
    writer->flush();
    writer.reset();
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    std::size_t written = 0;
    std::size_t dropped = 0;
    std::istringstream in(read);
    for (std::string text; std::getline(in, text);) {
        if (text == line) {
            ++written;
            continue;
        }
        std::size_t count = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "log: %zu lines dropped", &count), 1) << text;
        dropped += count;
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(written + dropped, kLines);
    // At most the batch under way when the pipe filled and one full queue.
    EXPECT_LE(written * 100, 2 * LogWriter::kMaxPendingBytes);
}

} // namespace
