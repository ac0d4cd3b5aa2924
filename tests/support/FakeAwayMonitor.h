#pragma once

#include "platform/AwayState.h"
#include "platform/IAwayMonitor.h"

// An away monitor driven by the test: lock() and unlock() report as a source would, `idle` is
// the answer to every idle query (answered at once), and setSources() says what can be told.
class FakeAwayMonitor final : public IAwayMonitor {
public:
    bool canReportLock() const override { return m_lockSource; }
    bool canMeasureIdle() const override { return m_idleSource; }
    bool isLocked() const override { return m_state.isLocked(); }
    void queryIdle(IdleAnswer answer) override
    {
        ++idleQueries;
        answer(m_idleSource ? idle : std::nullopt);
    }
    void addListener(IAwayListener* listener) override { m_state.add(listener); }
    void removeListener(IAwayListener* listener) override { m_state.remove(listener); }

    void lock() { m_state.locked(); }
    void unlock() { m_state.unlocked(); }
    void setSources(bool lock, bool idleTime)
    {
        m_lockSource = lock;
        m_idleSource = idleTime;
        m_state.sourcesChanged();
    }

    std::optional<std::chrono::milliseconds> idle = std::chrono::milliseconds(0);
    int idleQueries = 0;

private:
    AwayState m_state;
    bool m_lockSource = true;
    bool m_idleSource = true;
};
