#pragma once

#include "BenchlyEngine.h"
#include "EngineProject.h"

#include <windows.h>

#include <optional>

namespace host {

// The engine and its view, as the host holds them: makes the engine from the start description
// and the view controller over it, and releases both through the engine's own functions.
class ViewController {
public:
    // Width and height in physical pixels. When the view cannot be made, view() is nullptr and
    // "Failed to create view controller." has gone to the error stream.
    ViewController(int width, int height, const EngineProject& project);
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;
    ~ViewController();

    BenchlyEngine* engine() const { return m_engine; }
    BenchlyView* view() const { return m_view; }
    HWND viewWindow() const;

    // The engine's answer to a message of the top-level window, when it handled it.
    std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void reloadSystemFonts();
    void setNextFrameCallback(BenchlyFrameCallback callback, void* userData);
    // nullptr, with a line on the error stream, while the engine is not running.
    BenchlyPluginRegistrar* registrarFor(const char* pluginName);

private:
    BenchlyEngine* m_engine = nullptr;
    BenchlyViewController* m_controller = nullptr;
    BenchlyView* m_view = nullptr;
};

} // namespace host
