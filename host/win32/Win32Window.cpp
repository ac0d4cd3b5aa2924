/*
 * Creates one top-level window, routes its messages and tears it down together with its content
 * child. CreateWindowExW carries the object pointer to windowProcedure, which stores it in the
 * window's user data at WM_NCCREATE and later hands messages to the virtual onMessage. Teardown
 * starts from a direct releaseWindow call or from WM_DESTROY; both meet in releaseWindow, so
 * onDestroyed can run more than once for one window. The object count and the class flag are
 * shared by all instances.
 */
#include "Win32Window.h"

#include "BenchlyEngine.h"
#include "ColorScheme.h"
#include "HostConstants.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
#ifndef WM_DWMCOLORIZATIONCOLORCHANGED
#define WM_DWMCOLORIZATIONCOLORCHANGED 0x0320
#endif

namespace host {

int Win32Window::s_liveWindowCount = 0;
bool Win32Window::s_windowClassRegistered = false;

namespace {

// Scales the non-client area with the DPI on Windows versions that offer it.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableScaling = BOOL(WINAPI*)(HWND);
    // Looked up at run time, because a direct import would keep the program from starting where
    // User32.dll lacks this function.
    if (auto enable
        = reinterpret_cast<EnableScaling>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

// The cast drops the fraction: 15 at a scale of 1.5 is 22.5 and becomes 22.
int scaled(int value, double scale) { return static_cast<int>(value * scale); }

} // namespace

Win32Window::Win32Window() { ++s_liveWindowCount; }

Win32Window::~Win32Window()
{
    // Lowered before the release, since releaseWindow unregisters the class only at a count of
    // zero. The onDestroyed call made from here reaches the base version, because the derived part
    // is already gone.
    --s_liveWindowCount;
    releaseWindow();
}

void Win32Window::registerWindowClass()
{
    if (s_windowClassRegistered)
        return;
    WNDCLASSW windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(BENCHLY_ICON_RESOURCE));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    // A failed registration shows as a failed window creation.
    RegisterClassW(&windowClass);
    s_windowClassRegistered = true;
}

void Win32Window::unregisterWindowClass()
{
    // Fails while a window of the class is still being destroyed; the caller then tries again.
    if (UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr)))
        s_windowClassRegistered = false;
}

bool Win32Window::createNative(const std::wstring& title, const Point& origin, const Size& size)
{
    // A repeated call replaces the earlier window. onDestroyed therefore also runs before the
    // first creation.
    releaseWindow();
    registerWindowClass();

    const POINT target { LONG(origin.x), LONG(origin.y) };
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = benchly_get_monitor_dpi(reinterpret_cast<uintptr_t>(monitor)) / kBaseDpi;

    // WM_NCCREATE arrives during this call and sets m_window, so onCreated can use handle(). The
    // style lacks WS_VISIBLE, so the window starts hidden.
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyColorScheme(window);
    return onCreated();
}

void Win32Window::revealWindow()
{
    if (m_window)
        ShowWindow(m_window, SW_SHOWNORMAL);
}

void Win32Window::releaseWindow()
{
    onDestroyed();
    m_content = nullptr;
    if (HWND window = m_window) {
        // Cleared first because DestroyWindow sends WM_DESTROY before it returns, which re-enters
        // this function; the inner pass then finds no window to destroy. At a count of zero the
        // inner pass cannot unregister the class while the window exists, so the outer pass does
        // it afterwards.
        m_window = nullptr;
        DestroyWindow(window);
    }
    if (s_liveWindowCount == 0 && s_windowClassRegistered)
        unregisterWindowClass();
}

void Win32Window::attachContent(HWND child)
{
    m_content = child;
    // The engine may have made its view as a top-level window: turn it into a child first.
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    SetWindowLongPtrW(child, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
    SetParent(child, m_window);
    const RECT area = clientArea();
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(child);
}

RECT Win32Window::clientArea() const
{
    RECT area {};
    GetClientRect(m_window, &area);
    return area;
}

bool Win32Window::onCreated() { return true; }

void Win32Window::onDestroyed() { }

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* that = static_cast<Win32Window*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(that));
        enableNonClientDpiScaling(window);
        that->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Null before WM_NCCREATE and after WM_DESTROY; messages outside that span get the default
    // handling.
    if (auto* that = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return that->onMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::onMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The window is going: stop answering for it before anything else happens.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Makes releaseWindow skip DestroyWindow for a window that is already being destroyed.
        m_window = nullptr;
        releaseWindow();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_content) {
            const RECT area = clientArea();
            MoveWindow(m_content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    // Default handling would give the keyboard focus to the top-level window instead of the
    // content.
    case WM_ACTIVATE:
        if (m_content)
            SetFocus(m_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED: applyColorScheme(window); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace host
