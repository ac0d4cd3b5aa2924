/*
 * Carries out the application's window requests on the host's native window through Win32 calls,
 * and turns that window's messages into listener events. Sizes and positions arrive in logical
 * pixels, are multiplied by scale() on the way to the system and divided by it on the way back.
 * The application's widget stays with the inner manager, and embed() is repeated after steps that
 * can change the view's area or the widget. The frame flags are kept here and applyFrame() derives
 * the window style from them, while topmost, task-bar and visibility state are read from the
 * window itself.
 */
#include "NativeWindowManager.h"

#include "EmbedInView.h"

#include "platform/IWindowListener.h"
#include "platform/win/TaskbarOverlay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace {

HWND hwnd(std::uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

LONG_PTR style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }
LONG_PTR exStyle(HWND window) { return GetWindowLongPtrW(window, GWL_EXSTYLE); }

// Switches style bits and lets the window take its new frame.
void changeStyle(HWND window, int which, LONG_PTR bits, bool on)
{
    // Bits outside `bits` are kept. When nothing changes the window is left alone, which avoids a
    // needless frame recalculation.
    const LONG_PTR old = GetWindowLongPtrW(window, which);
    const LONG_PTR now = on ? (old | bits) : (old & ~bits);
    if (now == old)
        return;
    SetWindowLongPtrW(window, which, now);
    // Windows caches the frame, so a new style shows only after SWP_FRAMECHANGED; the other flags
    // keep position, size, order and activation as they are.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// The outer size of a window whose client area is width × height (physical pixels).
SIZE outerSize(HWND window, int width, int height)
{
    // The call grows the rectangle outwards around the client area, so left and top can become
    // negative. With left -8 and right 808, a client width of 800 gives an outer width of 816.
    RECT rect { 0, 0, width, height };
    AdjustWindowRectExForDpi(&rect, DWORD(style(window)), FALSE, DWORD(exStyle(window)), GetDpiForWindow(window));
    return { rect.right - rect.left, rect.bottom - rect.top };
}

} // namespace

NativeWindowManager::NativeWindowManager(IWindowManager& inner, QWidget& view, std::uintptr_t hostWindow,
                                         std::function<void(QWidget*)> shown)
    : m_inner(inner)
    , m_view(view)
    , m_host(hostWindow)
    , m_shown(std::move(shown))
    , m_overlay(std::make_unique<TaskbarOverlay>(hwnd(hostWindow)))
{
    // The flags start from the style the host gave its window, so that a later applyFrame()
    // changes only what was asked for. WS_CAPTION is two bits, and the window counts as frameless
    // only when both are clear.
    const LONG_PTR initial = style(hwnd(hostWindow));
    m_frameless = !(initial & WS_CAPTION);
    m_resizable = initial & WS_THICKFRAME;
}

NativeWindowManager::~NativeWindowManager() = default;

double NativeWindowManager::scale() const
{
    // 144 DPI gives 1.5. The system answers 0 for an invalid window, and 1.0 then keeps the
    // callers' divisions valid.
    const UINT dpi = GetDpiForWindow(hwnd(m_host));
    return dpi ? dpi / 96.0 : 1.0;
}

template <typename Call> void NativeWindowManager::notify(Call call)
{
    // A listener may remove itself while it is told.
    const std::vector<IWindowListener*> listeners = m_listeners;
    // The loop runs over the copy, so changes to m_listeners cannot break it. The search skips a
    // listener that an earlier one removed, whose pointer may no longer be valid; one added
    // meanwhile first hears the next event.
    for (IWindowListener* listener : listeners)
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            call(*listener);
}

bool NativeWindowManager::handleMessage(unsigned message, std::uintptr_t wparam, std::intptr_t, std::intptr_t* result)
{
    // This message number is obtained at run time, so it is compared here and not as a case of the
    // switch. False lets the host process the message as well.
    if (message == TaskbarOverlay::taskbarButtonCreatedMessage()) {
        m_overlay->onTaskbarButtonCreated();
        return false;
    }
    switch (message) {
    case WM_MOVE: notify([](IWindowListener& l) { l.onWindowMoved(); }); return false;
    case WM_SIZE:
        // Other WM_SIZE kinds, which concern a different window being maximised or restored, are
        // not reported.
        if (wparam == SIZE_MINIMIZED)
            notify([](IWindowListener& l) { l.onWindowMinimize(); });
        else if (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED)
            notify([](IWindowListener& l) { l.onWindowResized(); });
        return false;
    case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE)
            notify([](IWindowListener& l) { l.onWindowBlur(); });
        else
            notify([](IWindowListener& l) { l.onWindowFocus(); });
        return false;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wparam itself, so they are masked off: 0xF122 still
        // compares as SC_RESTORE, 0xF120. The command comes before the window changes, so IsIconic
        // tells a return from minimised from a return from maximised.
        if ((wparam & 0xFFF0) == SC_RESTORE && IsIconic(hwnd(m_host)))
            notify([](IWindowListener& l) { l.onWindowRestore(); });
        return false;
    case WM_CLOSE:
        // True keeps the message from the host, so the window stays open. *result is written only
        // on this path.
        if (m_preventClose && !m_closingForExit) {
            // The application decides; it ends the process itself when it agrees.
            notify([](IWindowListener& l) { l.onWindowClose(); });
            *result = 0;
            return true;
        }
        return false;
    default: return false;
    }
}

void NativeWindowManager::embed() { embedInView(m_view, m_inner.window()); }

void NativeWindowManager::closeForExit()
{
    // Set before the message is posted, so that the close passes handleMessage even when the
    // application prevents closing. Posting returns at once, and the close is handled later by the
    // message loop.
    m_closingForExit = true;
    PostMessageW(hwnd(m_host), WM_CLOSE, 0, 0);
}

void NativeWindowManager::attach(QWidget* window)
{
    // The inner manager must hold the widget first, because embed() asks it for the window.
    m_inner.attach(window);
    embed();
}

void NativeWindowManager::waitUntilReadyToShow(std::function<void()> ready)
{
    // The callback keeps `this`, so the manager must still exist when it runs, and `ready` must
    // not be empty. Embedding comes first, so `ready` finds the widget already in the view.
    m_inner.waitUntilReadyToShow([this, ready = std::move(ready)] {
        embed();
        ready();
    });
}

void NativeWindowManager::setTitle(const QString& title)
{
    SetWindowTextW(hwnd(m_host), reinterpret_cast<LPCWSTR>(title.utf16()));
}

void NativeWindowManager::applyFrame()
{
    // Frameless: a popup window whose client area is the whole window. Framed: caption, system
    // menu and minimise box, with a sizing border when resizable.
    constexpr LONG_PTR framed = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
    // Read before the style changes, because a different frame changes the client area.
    const QSizeF kept = size();
    HWND window = hwnd(m_host);
    // Clearing all the frame bits first gives both branches the same start, whatever the window
    // had before.
    changeStyle(window, GWL_STYLE, framed, false);
    if (m_frameless) {
        changeStyle(window, GWL_STYLE, WS_POPUP, true);
    } else {
        changeStyle(window, GWL_STYLE, WS_POPUP, false);
        changeStyle(window, GWL_STYLE, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, true);
        // m_resizable takes effect only in a framed window; a frameless one remembers it until the
        // frame returns.
        changeStyle(window, GWL_STYLE, WS_THICKFRAME | WS_MAXIMIZEBOX, m_resizable);
    }
    // The client area keeps its size.
    setSize(kept);
}

void NativeWindowManager::setFrameless(bool frameless)
{
    m_frameless = frameless;
    applyFrame();
}

bool NativeWindowManager::isFrameless() const { return m_frameless; }

void NativeWindowManager::setAlwaysOnTop(bool onTop)
{
    SetWindowPos(hwnd(m_host), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool NativeWindowManager::isAlwaysOnTop() const { return exStyle(hwnd(m_host)) & WS_EX_TOPMOST; }

void NativeWindowManager::setOpacity(double opacity)
{
    // Out-of-range values are clamped, and opacity() returns the clamped one. An opacity of 0.5
    // becomes 127.5 and is rounded to alpha 128.
    m_opacity = std::clamp(opacity, 0.0, 1.0);
    // The alpha value can only be set on a window that already has the layered style.
    changeStyle(hwnd(m_host), GWL_EXSTYLE, WS_EX_LAYERED, true);
    SetLayeredWindowAttributes(hwnd(m_host), 0, BYTE(std::lround(m_opacity * 255)), LWA_ALPHA);
}

void NativeWindowManager::setSkipTaskbar(bool skip)
{
    // The task bar reads the style when the window is shown.
    HWND window = hwnd(m_host);
    const bool visible = IsWindowVisible(window);
    if (visible)
        ShowWindow(window, SW_HIDE);
    changeStyle(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW, skip);
    changeStyle(window, GWL_EXSTYLE, WS_EX_APPWINDOW, !skip);
    // Only a window that was visible is shown again, and SW_SHOWNA does so without activating it.
    if (visible)
        ShowWindow(window, SW_SHOWNA);
}

bool NativeWindowManager::isSkipTaskbar() const { return exStyle(hwnd(m_host)) & WS_EX_TOOLWINDOW; }

void NativeWindowManager::setResizable(bool resizable)
{
    m_resizable = resizable;
    applyFrame();
}

bool NativeWindowManager::isResizable() const { return m_resizable; }

void NativeWindowManager::setPosition(const QPointF& topLeft)
{
    // At 120 DPI the factor is 1.25, so a logical x of 100 becomes 125 physical pixels. The point
    // is the corner of the outer window, frame included.
    const double factor = scale();
    SetWindowPos(hwnd(m_host), nullptr, int(std::lround(topLeft.x() * factor)), int(std::lround(topLeft.y() * factor)),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

QPointF NativeWindowManager::position() const
{
    RECT rect {};
    GetWindowRect(hwnd(m_host), &rect);
    const double factor = scale();
    return { rect.left / factor, rect.top / factor };
}

void NativeWindowManager::setSize(const QSizeF& size)
{
    // `size` is the client area, the same measure size() returns. At 144 DPI, 800 × 600 becomes
    // 1200 × 900 physical pixels, to which outerSize() adds the frame.
    const double factor = scale();
    const SIZE outer
        = outerSize(hwnd(m_host), int(std::lround(size.width() * factor)), int(std::lround(size.height() * factor)));
    SetWindowPos(hwnd(m_host), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    embed();
}

QSizeF NativeWindowManager::size() const
{
    RECT rect {};
    GetClientRect(hwnd(m_host), &rect);
    const double factor = scale();
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    return { rect.right / factor, rect.bottom / factor };
}

void NativeWindowManager::center()
{
    HWND window = hwnd(m_host);
    MONITORINFO monitor { sizeof(MONITORINFO), {}, {}, 0 };
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT rect {};
    GetWindowRect(window, &rect);
    const RECT& work = monitor.rcWork;
    // All values here are physical pixels, so no scale is needed. A window 800 wide in a work area
    // from 0 to 1920 gets x = 560; adding work.left keeps it on its own monitor.
    const int x = work.left + ((work.right - work.left) - (rect.right - rect.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (rect.bottom - rect.top)) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeWindowManager::show()
{
    // The widget is shown and embedded before the host window appears, so the window does not open
    // without it. The shown callback comes last and is skipped when no widget is attached.
    m_inner.show();
    embed();
    ShowWindow(hwnd(m_host), SW_SHOW);
    if (QWidget* board = m_inner.window())
        m_shown(board);
}

bool NativeWindowManager::isVisible() const { return IsWindowVisible(hwnd(m_host)); }

void NativeWindowManager::focus()
{
    SetForegroundWindow(hwnd(m_host));
    m_view.activateWindow();
}

void NativeWindowManager::minimize() { ShowWindow(hwnd(m_host), SW_MINIMIZE); }
bool NativeWindowManager::isMinimized() const { return IsIconic(hwnd(m_host)); }

void NativeWindowManager::restore()
{
    ShowWindow(hwnd(m_host), SW_RESTORE);
    embed();
}

// Goes through the posted close, so the listeners are not asked even when closing is prevented.
void NativeWindowManager::destroy() { closeForExit(); }

void NativeWindowManager::addListener(IWindowListener* listener)
{
    // A listener added twice is kept once and so hears each event once; one removal is then
    // enough.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void NativeWindowManager::removeListener(IWindowListener* listener) { std::erase(m_listeners, listener); }

QPointF NativeWindowManager::cursorScreenPoint() const
{
    POINT point {};
    GetCursorPos(&point);
    // The host window's scale is used wherever the cursor is, and screenArea() uses the same one,
    // so a point from here converts back to the same physical place.
    const double factor = scale();
    return { point.x / factor, point.y / factor };
}

QRectF NativeWindowManager::screenArea(const QPointF& point) const
{
    const double factor = scale();
    const POINT physical { LONG(std::lround(point.x() * factor)), LONG(std::lround(point.y() * factor)) };
    MONITORINFO monitor { sizeof(MONITORINFO), {}, {}, 0 };
    // A point outside every monitor gets the nearest one. The work area leaves out the task bar.
    GetMonitorInfoW(MonitorFromPoint(physical, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    return { work.left / factor, work.top / factor, (work.right - work.left) / factor,
             (work.bottom - work.top) / factor };
}

void NativeWindowManager::setLabel(const QString& label) { m_overlay->setLabel(label.toStdWString()); }
