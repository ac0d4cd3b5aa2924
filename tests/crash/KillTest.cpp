// A writer process appends numbered entries to a box and is killed with SIGKILL at random
// moments. After each kill the box must open and hold every acknowledged entry, in order, and
// nothing else (the one append that was under way may have landed too).

#include "boxstore/BoxStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Killed {
    std::vector<std::int64_t> acknowledged;
    int signal = 0;
    int exitCode = -1;
};

// Starts the writer, kills it `delay` after its start (or, with `afterFirstAppend`, after its
// first acknowledged append), and collects what it acknowledged.
Killed runAndKill(const std::string& writer, const std::string& folder, unsigned seed, std::chrono::microseconds delay,
                  bool afterFirstAppend)
{
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string seedText = std::to_string(seed);
    char* argv[] = { const_cast<char*>(writer.c_str()), const_cast<char*>(folder.c_str()),
                     const_cast<char*>(seedText.c_str()), nullptr };
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, writer.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + writer);
    }

    // Drain the pipe while the writer runs so it never blocks on a full pipe.
    std::string text;
    std::mutex mutex;
    std::condition_variable appended;
    bool any = false;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            std::lock_guard lock(mutex);
            text.append(buffer, static_cast<std::size_t>(n));
            any = true;
            appended.notify_all();
        }
        std::lock_guard lock(mutex);
        any = true; // the writer is gone
        appended.notify_all();
    });
    if (afterFirstAppend) {
        std::unique_lock lock(mutex);
        appended.wait_for(lock, std::chrono::seconds(10), [&] { return any; });
    }
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    reader.join();
    ::close(out[0]);

    Killed killed;
    if (WIFSIGNALED(status))
        killed.signal = WTERMSIG(status);
    else if (WIFEXITED(status))
        killed.exitCode = WEXITSTATUS(status);
    std::size_t at = 0;
    // A line cut short by the kill was never acknowledged.
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        killed.acknowledged.push_back(std::stoll(text.substr(at, nl - at)));
    return killed;
}

} // namespace

TEST(KillTest, EveryAcknowledgedAppendSurvivesSigkill)
{
    const char* named = std::getenv("BENCHLY_KILL_WRITER");
    const std::string writer = named && *named ? named : BENCHLY_KILL_WRITER_PATH;
    const char* roundsText = std::getenv("BENCHLY_KILL_ROUNDS");
    const int rounds = roundsText && *roundsText ? std::atoi(roundsText) : 150;

    const auto folder = std::filesystem::temp_directory_path() / ("benchly-kill-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::mt19937 random(20261215);
    std::int64_t expected = 0; // entries 0 .. expected-1 are in the box
    int survived = 0;
    for (int round = 0; round < rounds; ++round) {
        // A fresh box now and then keeps the file, and each reopening, small.
        if (round % 50 == 0) {
            std::filesystem::remove_all(folder);
            expected = 0;
        }
        // Half the kills land anywhere from the start (open and recovery included), half while
        // the writer is well into appending.
        const bool afterFirstAppend = round % 2 == 1;
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(
            afterFirstAppend ? 0 : 1'000, afterFirstAppend ? 20'000 : 40'000)(random));
        const Killed killed = runAndKill(writer, folder.string(), random(), delay, afterFirstAppend);
        ASSERT_EQ(killed.signal, SIGKILL) << "writer ended by itself with code " << killed.exitCode;
        for (std::int64_t n : killed.acknowledged)
            ASSERT_EQ(n, expected++) << "round " << round << ": acknowledgements out of order";

        boxstore::BoxStore store;
        store.init(folder.string());
        auto box = store.openBox("timerLog_kill");
        std::int64_t found = 0;
        for (const auto& key : box->keys()) {
            if (!key.isInt())
                continue; // the scratch key
            ASSERT_EQ(key.toInt(), found) << "round " << round << ": entry missing or out of order";
            const auto list = box->get(key)->toList();
            ASSERT_EQ(list.at(0).toInt(), found % 3 + 1);
            ASSERT_EQ(list.at(1).toDateTime().msSinceEpoch, found * 1000);
            ++found;
        }
        ASSERT_GE(found, expected) << "round " << round << ": acknowledged entries lost";
        ASSERT_LE(found, expected + 1) << "round " << round << ": entries nobody appended";
        expected = found; // the append under way at the kill may have landed
        ++survived;
    }
    std::filesystem::remove_all(folder);
    std::printf("kill points survived: %d, entries at the end: %lld\n", survived, static_cast<long long>(expected));
}
