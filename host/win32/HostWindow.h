#pragma once

#include "EngineProject.h"
#include "ViewController.h"
#include "Win32Window.h"

#include <memory>

namespace host {

// The application's window: hosts the engine's view as its content, lets the engine see every
// top-level message first, and shows itself once the application has drawn its first frame.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

protected:
    LRESULT onMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onCreated() override;
    void onDestroyed() override;

private:
    EngineProject m_project;
    std::unique_ptr<ViewController> m_controller;
};

} // namespace host
