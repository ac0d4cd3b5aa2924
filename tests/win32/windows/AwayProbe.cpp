// awayprobe.exe: the Windows away monitor under wine. Prints what it can report and the idle
// time it reads, then delivers session changes to the monitor's own message-only window through
// the message loop (as the system does after WTSRegisterSessionNotification) and prints what the
// listener heard: a lock and an unlock each once, a repeated one not at all.
#include "platform/IAwayListener.h"
#include "platform/win/WinAwayMonitor.h"

#include <cstdio>

namespace {

class PrintingListener final : public IAwayListener {
public:
    void onSessionLocked() override { std::printf("heard locked\n"); }
    void onSessionUnlocked() override { std::printf("heard unlocked\n"); }
};

void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

int main()
{
    WinAwayMonitor monitor;
    PrintingListener listener;
    monitor.addListener(&listener);
    std::printf("window %s\n", monitor.window() ? "yes" : "no");
    std::printf("lock-source %s\n", monitor.canReportLock() ? "yes" : "no");
    std::printf("idle-source %s\n", monitor.canMeasureIdle() ? "yes" : "no");
    monitor.queryIdle([](std::optional<std::chrono::milliseconds> idle) {
        std::printf("idle %s\n", idle ? (idle->count() >= 0 ? "known" : "negative") : "unknown");
    });
    for (const WPARAM change : { WPARAM(WTS_SESSION_LOCK), WPARAM(WTS_SESSION_LOCK), WPARAM(WTS_SESSION_UNLOCK),
                                 WPARAM(WTS_SESSION_UNLOCK), WPARAM(WTS_CONSOLE_CONNECT) }) {
        PostMessageW(monitor.window(), WM_WTSSESSION_CHANGE, change, 0);
        pump();
    }
    std::printf("locked-now %s\n", monitor.isLocked() ? "yes" : "no");
    monitor.removeListener(&listener);
    PostMessageW(monitor.window(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    pump();
    std::printf("done\n");
    return 0;
}
