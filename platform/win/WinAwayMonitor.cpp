/*
 * Keeps a lock state fed by the session messages of one window and reads the idle time on request.
 * Messages of the monitor's own window come in through windowProcedure(), those of a host's window
 * through a direct call, and both meet in handleMessage(), which updates m_state.
 */
#include "WinAwayMonitor.h"

#include <wtsapi32.h>

namespace {

HINSTANCE moduleInstance()
{
    // The lookup goes by this function's own address and leaves the module's reference count
    // alone, so no FreeLibrary is owed.
    HMODULE module = nullptr;
    // The module that holds this code (an executable or a plug-in library).
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
    return module;
}

} // namespace

const wchar_t* WinAwayMonitor::windowClass() { return L"BenchlyAwayMonitor"; }

WinAwayMonitor::WinAwayMonitor(HWND window)
    : m_window(window)
{
    // A window passed in stays the caller's: m_ownWindow remains false and the destructor only
    // unregisters it.
    if (!m_window) {
        const HINSTANCE instance = moduleInstance();
        WNDCLASSEXW windowClassInfo {};
        windowClassInfo.cbSize = sizeof windowClassInfo;
        windowClassInfo.lpfnWndProc = &WinAwayMonitor::windowProcedure;
        windowClassInfo.hInstance = instance;
        windowClassInfo.lpszClassName = windowClass();
        // A second monitor finds the class registered already.
        if (RegisterClassExW(&windowClassInfo) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
            m_window = CreateWindowExW(0, windowClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
            m_ownWindow = m_window != nullptr;
        }
    }
    if (m_window)
        m_registered = WTSRegisterSessionNotification(m_window, NOTIFY_FOR_THIS_SESSION) != FALSE;
}

WinAwayMonitor::~WinAwayMonitor()
{
    if (m_registered)
        WTSUnRegisterSessionNotification(m_window);
    if (m_ownWindow) {
        // DestroyWindow still sends messages to windowProcedure(); with the pointer cleared they
        // go to DefWindowProcW, not to a monitor being destroyed.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

bool WinAwayMonitor::canMeasureIdle() const { return idleTime().has_value(); }

std::optional<std::chrono::milliseconds> WinAwayMonitor::idleTime()
{
    LASTINPUTINFO info {};
    info.cbSize = sizeof info;
    if (!GetLastInputInfo(&info))
        return std::nullopt;
    // Both are tick counts of 32 bits: the difference is right across their wrap-around.
    const DWORD idle = GetTickCount() - info.dwTime;
    // Input at tick 0xFFFFFF00 and now at 0x00000100 gives 0x200, so 512 ms.
    return std::chrono::milliseconds(idle);
}

void WinAwayMonitor::queryIdle(IdleAnswer answer)
{
    if (answer)
        answer(idleTime());
}

bool WinAwayMonitor::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_WTSSESSION_CHANGE)
        return false;
    if (wParam == WTS_SESSION_LOCK)
        m_state.locked();
    else if (wParam == WTS_SESSION_UNLOCK)
        m_state.unlocked();
    // Other session changes, such as a logon, also count as handled but leave the state alone.
    return true;
}

LRESULT CALLBACK WinAwayMonitor::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Stores the `this` given to CreateWindowExW; messages before this one find null and get
        // the default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    } else if (auto* monitor = reinterpret_cast<WinAwayMonitor*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        if (monitor->handleMessage(message, wParam, lParam))
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
