// session_change.exe lock|unlock: tells a running board that the session was locked or unlocked,
// as Windows does after WTSRegisterSessionNotification: a WM_WTSSESSION_CHANGE message to the
// away monitor's message-only window. Exits with 1 when no board's monitor window exists.
#include <windows.h>

#include <wtsapi32.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 || (std::wcscmp(argv[1], L"lock") != 0 && std::wcscmp(argv[1], L"unlock") != 0)) {
        std::fprintf(stderr, "usage: session_change lock|unlock\n");
        return 2;
    }
    const WPARAM change = std::wcscmp(argv[1], L"lock") == 0 ? WTS_SESSION_LOCK : WTS_SESSION_UNLOCK;
    const HWND monitor = FindWindowExW(HWND_MESSAGE, nullptr, L"BenchlyAwayMonitor", nullptr);
    if (!monitor || !PostMessageW(monitor, WM_WTSSESSION_CHANGE, change, 0)) {
        std::fprintf(stderr, "session_change: no away monitor window\n");
        return 1;
    }
    return 0;
}
