#pragma once

#include <windows.h>

#include <string>

namespace host {

// A native top-level window with one child content window that fills its client area. The
// window class is registered on the first creation and unregistered when a window is released
// while no Win32Window object is left.
class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    virtual ~Win32Window();

    // Creates the window, hidden, at `origin` with `size` given for 96 DPI and scaled to the
    // DPI of the monitor nearest to `origin`. False when the window or onCreated fails.
    bool createNative(const std::wstring& title, const Point& origin, const Size& size);
    void revealWindow();
    void releaseWindow();
    // Makes `child` the content: a child window filling the client area, with the keyboard focus.
    void attachContent(HWND child);
    RECT clientArea() const;
    void setQuitWhenClosed(bool quit) { m_quitWhenClosed = quit; }
    HWND handle() const { return m_window; }
    HWND content() const { return m_content; }

    static int liveWindowCount() { return s_liveWindowCount; }

protected:
    virtual LRESULT onMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreated();
    virtual void onDestroyed();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void registerWindowClass();
    static void unregisterWindowClass();

    static int s_liveWindowCount;
    static bool s_windowClassRegistered;

    bool m_quitWhenClosed = false;
    HWND m_window = nullptr;
    HWND m_content = nullptr;
};

} // namespace host
