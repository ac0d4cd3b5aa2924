#pragma once

#include "platform/IAwayListener.h"

#include <algorithm>
#include <vector>

// What every away monitor keeps: its listeners and whether the session is locked. Sources
// report what they saw; a lock reaches the listeners only while the session counts as
// unlocked and an unlock only while it counts as locked, so two sources that see the same
// lock are told once. Free of Qt, like the interface.
class AwayState {
public:
    bool isLocked() const { return m_locked; }

    void add(IAwayListener* listener)
    {
        if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
            m_listeners.push_back(listener);
    }
    void remove(IAwayListener* listener) { std::erase(m_listeners, listener); }

    void locked()
    {
        if (m_locked)
            return;
        m_locked = true;
        each([](IAwayListener& listener) { listener.onSessionLocked(); });
    }
    void unlocked()
    {
        if (!m_locked)
            return;
        m_locked = false;
        each([](IAwayListener& listener) { listener.onSessionUnlocked(); });
    }
    void sourcesChanged()
    {
        each([](IAwayListener& listener) { listener.onAwaySourcesChanged(); });
    }

private:
    // A listener may add or remove listeners (itself included) while it is told.
    template <typename Call> void each(Call call)
    {
        const std::vector<IAwayListener*> listeners = m_listeners;
        for (IAwayListener* listener : listeners) {
            if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
                call(*listener);
        }
    }

    bool m_locked = false;
    std::vector<IAwayListener*> m_listeners;
};
