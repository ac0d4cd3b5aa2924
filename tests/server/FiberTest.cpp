// Fibers: a body that waits mid-way, goes on on another thread, throws, or is dropped while it
// waits; and the stacks they run on, kept for reuse.
#include "storage/Fiber.h"
#include "storage/FiberStacks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

using namespace bserver;

namespace {

// The thread running now. Not inlined: pthread_self() is taken for a constant, and a body that
// asked before its wait would be told the first thread's again after it.
[[gnu::noinline]] std::thread::id runningThread() { return std::this_thread::get_id(); }

} // namespace

TEST(FiberTest, WaitsMidWayAndGoesOnWhereverResumed)
{
    auto stacks = FiberStacks::create();
    std::string trace;
    std::thread::id before;
    std::thread::id after;
    Fiber* self = nullptr;
    Fiber fiber(*stacks, [&] {
        // A local on the fiber's stack outlives the wait and the move to another thread.
        std::string local = "a";
        before = runningThread();
        self->wait();
        local += "b";
        after = runningThread();
        trace = local;
    });
    self = &fiber;
    EXPECT_TRUE(fiber.resume());
    EXPECT_EQ(trace, "");
    std::thread other([&] { EXPECT_FALSE(fiber.resume()); });
    other.join();
    EXPECT_EQ(trace, "ab");
    EXPECT_EQ(before, std::this_thread::get_id());
    EXPECT_NE(after, before);
}

TEST(FiberTest, WhatTheBodyThrowsComesOutOfResume)
{
    auto stacks = FiberStacks::create();
    Fiber* self = nullptr;
    Fiber fiber(*stacks, [&] {
        self->wait();
        throw std::runtime_error("from the fiber");
    });
    self = &fiber;
    EXPECT_TRUE(fiber.resume());
    try {
        fiber.resume();
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "from the fiber");
    }
}

TEST(FiberTest, AFiberDroppedWhileItWaitsEndsItsBodyAndGivesItsStackBack)
{
    auto stacks = FiberStacks::create(64 * 1024, 1);
    bool cleaned = false;
    {
        struct Cleanup {
            bool& done;
            ~Cleanup() { done = true; }
        };
        Fiber* self = nullptr;
        Fiber fiber(*stacks, [&] {
            Cleanup cleanup { cleaned };
            self->wait();
        });
        self = &fiber;
        EXPECT_TRUE(fiber.resume());
        EXPECT_FALSE(cleaned);
    }
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(stacks->mapped(), 1u);
}

TEST(FiberStacksTest, StacksGivenBackAreReusedUpToTheNumberKept)
{
    auto stacks = FiberStacks::create(64 * 1024, 2);
    for (int i = 0; i < 100; ++i) {
        Fiber fiber(*stacks, [] {});
        EXPECT_FALSE(fiber.resume());
    }
    EXPECT_EQ(stacks->mapped(), 1u);
    {
        auto first = std::make_unique<Fiber>(*stacks, [] {});
        auto second = std::make_unique<Fiber>(*stacks, [] {});
        auto third = std::make_unique<Fiber>(*stacks, [] {});
        EXPECT_EQ(stacks->mapped(), 3u);
    }
    // Two kept, the third unmapped.
    EXPECT_EQ(stacks->mapped(), 2u);
}

TEST(FiberStacksTest, NoMoreThanTheLimitAreTakenAtOnce)
{
    auto stacks = FiberStacks::create(64 * 1024, 4, 2);
    {
        Fiber first(*stacks, [] {});
        Fiber second(*stacks, [] {});
        EXPECT_THROW(Fiber(*stacks, [] {}), std::bad_alloc);
        EXPECT_EQ(stacks->taken(), 2u);
    }
    // Given back, they are taken again, and given back as their fiber ends.
    Fiber again(*stacks, [] {});
    EXPECT_EQ(stacks->taken(), 1u);
    EXPECT_FALSE(again.resume());
    EXPECT_EQ(stacks->taken(), 0u);
}

// A stack mapped after another lies right below it: a frame that overflows the upper one by
// more than a page must still fault rather than write into the lower one.
TEST(FiberStacksDeathTest, AnOverflowOfLessThanTheGuardFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr std::size_t kSize = 64 * 1024;
    EXPECT_DEATH(
        {
            auto stacks = FiberStacks::create(kSize, 0);
            Fiber* self = nullptr;
            Fiber upper(*stacks, [&] {
                self->wait();
                volatile char top = 0;
                // Below the stack's own bottom by half the guard.
                volatile char* below = &top - kSize - FiberStacks::kMinGuard / 2;
                *below = 1;
            });
            self = &upper;
            upper.resume();
            Fiber lower(*stacks, [] {});
            upper.resume();
        },
        "");
}
