#pragma once

// Receives the events of the board's native window. Every handler has an empty default,
// so a listener overrides only what it needs.
class IWindowListener {
public:
    virtual ~IWindowListener() = default;

    virtual void onWindowMoved() { }
    virtual void onWindowResized() { }
    virtual void onWindowFocus() { }
    virtual void onWindowBlur() { }
    virtual void onWindowMinimize() { }
    virtual void onWindowRestore() { }
    // The user or the system asked to close the window while the close is prevented.
    virtual void onWindowClose() { }
};
