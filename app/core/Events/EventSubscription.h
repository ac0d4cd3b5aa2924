#pragma once

#include <functional>
#include <utility>

// Handle of one subscription to an Event. unsubscribe() (or destroying the handle)
// removes the subscriber; doing so during a broadcast is allowed. The handle may
// outlive its event.
class [[nodiscard]] EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    ~EventSubscription() { unsubscribe(); }

    EventSubscription(EventSubscription&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    {
    }
    EventSubscription& operator=(EventSubscription&& other) noexcept
    {
        if (this != &other) {
            unsubscribe();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    bool isActive() const { return static_cast<bool>(m_cancel); }

    void unsubscribe()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};
