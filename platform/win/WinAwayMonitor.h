#pragma once

// Locks, unlocks and the idle time on Windows. The session's lock and unlock arrive as
// WM_WTSSESSION_CHANGE once the window is registered with WTSRegisterSessionNotification:
// either a message-only window of the monitor's own (the default), or a window of the host,
// which then hands that message to handleMessage(). The idle time is the time since the last
// input of the session (GetLastInputInfo), answered at once. Free of Qt; everything runs on the
// thread that created the monitor, whose message loop must run (the Qt event loop does).
#include "platform/AwayState.h"
#include "platform/IAwayMonitor.h"

#include <windows.h>

class WinAwayMonitor final : public IAwayMonitor {
public:
    // `window` nullptr: a message-only window of its own receives the notifications.
    explicit WinAwayMonitor(HWND window = nullptr);
    ~WinAwayMonitor() override;
    WinAwayMonitor(const WinAwayMonitor&) = delete;
    WinAwayMonitor& operator=(const WinAwayMonitor&) = delete;

    bool canReportLock() const override { return m_registered; }
    bool canMeasureIdle() const override;
    bool isLocked() const override { return m_state.isLocked(); }
    void queryIdle(IdleAnswer answer) override;
    void addListener(IAwayListener* listener) override { m_state.add(listener); }
    void removeListener(IAwayListener* listener) override { m_state.remove(listener); }

    // A message of the registered window: a lock or an unlock of this session goes to the
    // listeners. Answers whether the message was a session change.
    bool handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The window registered for the notifications (nullptr when none could be made).
    HWND window() const { return m_window; }

    // The time since the last input, or nothing when the system does not tell it.
    static std::optional<std::chrono::milliseconds> idleTime();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static const wchar_t* windowClass();

    HWND m_window = nullptr;
    bool m_ownWindow = false;
    bool m_registered = false;
    AwayState m_state;
};
