#pragma once

// The badge on the task-bar button of a window on Windows: an overlay icon through
// ITaskbarList3, a small red disc with the label's first characters in white. Free of Qt, so
// that it builds with the Windows host as well as behind a Qt badge service.
//
// The task bar accepts an overlay only once it has made the window's button; the owner of
// the window passes taskbarButtonCreatedMessage() on to onTaskbarButtonCreated(), after which
// a label set earlier is shown. COM must be initialised on the calling thread.
#include <windows.h>

#include <shobjidl.h>

#include <string>

class TaskbarOverlay {
public:
    explicit TaskbarOverlay(HWND window);
    ~TaskbarOverlay();
    TaskbarOverlay(const TaskbarOverlay&) = delete;
    TaskbarOverlay& operator=(const TaskbarOverlay&) = delete;

    // Shows the label on the button; an empty label removes the overlay. Answers whether the
    // task bar took it (false also while the button does not exist yet; the label is kept).
    bool setLabel(const std::wstring& label);

    // The registered window message "TaskbarButtonCreated".
    static UINT taskbarButtonCreatedMessage();
    // The button exists (again, e.g. after Explorer restarted): shows the current label.
    void onTaskbarButtonCreated();

    // The overlay drawn for a label: a red disc with the label's first two characters in
    // white on a transparent square. The caller destroys it (DestroyIcon); null on failure.
    static HICON makeIcon(const std::wstring& label);

private:
    bool apply();

    HWND m_window;
    ITaskbarList3* m_taskbar = nullptr;
    bool m_buttonReady = false;
    std::wstring m_label;
    HICON m_icon = nullptr;
};
