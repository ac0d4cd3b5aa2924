#include "BoxTestSupport.h"

#include "boxstore/Error.h"

#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace boxstore;
using namespace boxtest;

namespace {

using BoxLockTest = BoxFixture;

// Runs `body` in a child process and returns its exit code.
template <class Body> int inChildProcess(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 3;
        try {
            code = body();
        } catch (...) { }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(BoxLockTest, SecondProcessCannotOpenALockedBox)
{
    auto box = store->openBox("timerLog_teams");
    box->put("h", Value("mine"));
    const std::string folder = dir.string();

    const int code = inChildProcess([&] {
        BoxStore other;
        other.init(folder);
        try {
            other.openBox("TimerLog_Teams");
            return 1;
        } catch (const LockedError&) {
            return other.isBoxOpen("timerlog_teams") ? 2 : 0;
        }
    });
    EXPECT_EQ(code, 0);
    // The failed attempt left the holder's lock file and data alone.
    EXPECT_TRUE(exists("timerlog_teams.lock"));
    EXPECT_EQ(box->get("h"), Value("mine"));

    store->closeAll();
    const int after = inChildProcess([&] {
        BoxStore other;
        other.init(folder);
        return other.openBox("timerlog_teams")->get("h") == Value("mine") ? 0 : 1;
    });
    EXPECT_EQ(after, 0);
}

// Four parties open and close one box as fast as they can. Whoever holds it checks that nobody
// else does; a lock taken on a lock file that a closing holder just deleted would let two in.
TEST_F(BoxLockTest, LockFileDeletedOnCloseNeverAdmitsTwoHolders)
{
    std::atomic<int> holders { 0 };
    std::atomic<int> overlaps { 0 };
    std::atomic<int> opens { 0 };
    const std::string folder = dir.string();
    auto party = [&] {
        BoxStore own;
        own.init(folder);
        for (int i = 0; i < 2000; ++i) {
            try {
                auto box = own.openBox("shared");
                if (holders.fetch_add(1) != 0)
                    ++overlaps;
                ++opens;
                std::this_thread::yield();
                holders.fetch_sub(1);
                own.close("shared");
            } catch (const LockedError&) { }
        }
    };
    std::thread a(party), b(party), c(party), d(party);
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(opens.load(), 0);
}
