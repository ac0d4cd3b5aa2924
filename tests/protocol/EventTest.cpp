/*
 * Exercises Event and the EventSubscription handles that subscribe returns, using lambdas that
 * count or record their calls. A handle keeps its callback registered until unsubscribe is called
 * or the handle is destroyed, so a test holds its handles for as long as it expects calls. The
 * later tests change the subscriptions from inside a callback, or destroy the event before its
 * handle.
 */
#include "Events/Event.h"
#include "Events/TimerChangedArgs.h"
#include "Events/WakeupArgs.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

TEST(Event, CallsSubscribersOnceEachInSubscriptionOrderWithTheArguments)
{
    Event<TimerChangedArgs> event;
    std::vector<std::string> calls;
    auto a = event.subscribe([&](const TimerChangedArgs& args) {
        // A missing teamHash is written as a dash, so status 1 without a hash gives a1- and status
        // 3 with T gives a3T.
        calls.push_back("a" + std::to_string(args.status) + args.teamHash.value_or("-").toStdString());
    });
    auto b = event.subscribe([&](const TimerChangedArgs& args) {
        calls.push_back("b" + std::to_string(args.status) + args.teamHash.value_or("-").toStdString());
    });
    event.broadcast({1, std::nullopt});
    event.broadcast({3, QStringLiteral("T")});
    EXPECT_EQ(calls, (std::vector<std::string>{"a1-", "b1-", "a3T", "b3T"}));
}

TEST(Event, HandleUnsubscribesExplicitlyOrWhenDestroyed)
{
    Event<WakeupArgs> event;
    int first = 0, second = 0;
    auto a = event.subscribe([&](const WakeupArgs&) { ++first; });
    {
        auto b = event.subscribe([&](const WakeupArgs&) { ++second; });
        event.broadcast({});
    }
    a.unsubscribe();
    a.unsubscribe(); // a second call is harmless
    event.broadcast({});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(event.subscriberCount(), 0u);

    auto moved = event.subscribe([&](const WakeupArgs&) { ++first; });
    EventSubscription target = std::move(moved);
    EXPECT_FALSE(moved.isActive());
    event.broadcast({});
    EXPECT_EQ(first, 2);
}

TEST(Event, SubscribersMayUnsubscribeThemselvesOrOthersDuringABroadcast)
{
    Event<WakeupArgs> event;
    std::vector<int> calls;
    EventSubscription a, b, c;
    a = event.subscribe([&](const WakeupArgs&) {
        calls.push_back(1);
        a.unsubscribe(); // itself
        c.unsubscribe(); // a later one: not called any more
    });
    b = event.subscribe([&](const WakeupArgs&) { calls.push_back(2); });
    c = event.subscribe([&](const WakeupArgs&) { calls.push_back(3); });
    // The first round records 1 and 2, because the first callback drops itself and c before c is
    // reached. The second round finds b alone and adds another 2.
    event.broadcast({});
    event.broadcast({});
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
}

TEST(Event, SubscriberAddedDuringBroadcastWaitsForTheNextOne)
{
    Event<WakeupArgs> event;
    int late = 0;
    std::vector<EventSubscription> extra;
    auto a = event.subscribe([&](const WakeupArgs&) {
        // Without this guard the second broadcast would subscribe yet another callback.
        if (extra.empty())
            extra.push_back(event.subscribe([&](const WakeupArgs&) { ++late; }));
    });
    event.broadcast({});
    EXPECT_EQ(late, 0);
    event.broadcast({});
    EXPECT_EQ(late, 1);
}

TEST(Event, HandleMayOutliveItsEvent)
{
    EventSubscription handle;
    {
        Event<WakeupArgs> event;
        handle = event.subscribe([](const WakeupArgs&) {});
    }
    handle.unsubscribe();
    SUCCEED();
}
