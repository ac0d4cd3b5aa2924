#pragma once

#include "Events/EventSubscription.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// A synchronous publish/subscribe channel. broadcast() calls every subscriber once, in
// subscription order, before it returns. A subscriber removed during a broadcast is not
// called afterwards; one added during a broadcast is first called by the next broadcast.
template<typename Args>
class Event {
public:
    using Handler = std::function<void(const Args&)>;

    Event()
        : m_state(std::make_shared<State>())
    {
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    EventSubscription subscribe(Handler handler)
    {
        const auto id = ++m_state->lastId;
        m_state->entries.push_back({id, std::move(handler), true});
        std::weak_ptr<State> weak = m_state;
        return EventSubscription([weak, id] {
            if (auto state = weak.lock())
                state->cancel(id);
        });
    }

    void broadcast(const Args& args)
    {
        auto state = m_state; // keeps the subscribers alive if the event goes away meanwhile
        ++state->depth;
        struct Leave {
            State& state;
            ~Leave()
            {
                if (--state.depth == 0)
                    state.compact();
            }
        } leave{*state};
        const std::size_t count = state->entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (!state->entries[i].active)
                continue;
            Handler handler = state->entries[i].handler; // the entry may move while it runs
            handler(args);
        }
    }

    std::size_t subscriberCount() const
    {
        std::size_t n = 0;
        for (const auto& entry : m_state->entries)
            n += entry.active ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        unsigned long long id;
        Handler handler;
        bool active;
    };
    struct State {
        std::vector<Entry> entries;
        unsigned long long lastId = 0;
        int depth = 0;

        void cancel(unsigned long long id)
        {
            for (auto& entry : entries) {
                if (entry.id == id)
                    entry.active = false;
            }
            if (depth == 0)
                compact();
        }
        void compact()
        {
            std::erase_if(entries, [](const Entry& entry) { return !entry.active; });
        }
    };

    std::shared_ptr<State> m_state;
};
