/*
 * Builds the engine first and the view controller over it, then forwards the window's calls to the
 * engine. After construction the engine and controller pointers are either both set or both null,
 * and the other methods test for null, so an object whose start failed can still be called.
 */
#include "ViewController.h"

#include "HostConstants.h"

#include <iostream>

namespace host {

ViewController::ViewController(int width, int height, const EngineProject& project)
{
    const BenchlyEngineProject description = project.toEngine();
    m_engine = benchly_engine_create(&description);
    if (!m_engine)
        return;
    m_controller = benchly_view_controller_create(width, height, m_engine);
    if (!m_controller) {
        std::cerr << kViewControllerFailed << std::endl;
        // The destructor releases the engine only through the controller, so without one it must
        // be destroyed here. Clearing the pointer turns later calls into no-ops.
        benchly_engine_destroy(m_engine);
        m_engine = nullptr;
        return;
    }
    m_view = benchly_view_controller_get_view(m_controller);
}

ViewController::~ViewController()
{
    // The controller owns the engine it started.
    if (m_controller)
        benchly_view_controller_destroy(m_controller);
}

HWND ViewController::viewWindow() const
{
    return m_view ? reinterpret_cast<HWND>(benchly_view_get_native_window(m_view)) : nullptr;
}

// An empty result means not handled. A handled message whose answer is 0 still gives an engaged
// optional, so callers must test for presence, not for the value.
std::optional<LRESULT> ViewController::handleTopLevelMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!m_engine)
        return std::nullopt;
    intptr_t result = 0;
    if (benchly_engine_handle_top_level_message(m_engine, reinterpret_cast<uintptr_t>(window), message, wparam, lparam,
                                                &result))
        return LRESULT(result);
    return std::nullopt;
}

void ViewController::reloadSystemFonts()
{
    if (m_engine)
        benchly_engine_reload_system_fonts(m_engine);
}

void ViewController::setNextFrameCallback(BenchlyFrameCallback callback, void* userData)
{
    if (m_engine)
        benchly_engine_set_next_frame_callback(m_engine, callback, userData);
}

BenchlyPluginRegistrar* ViewController::registrarFor(const char* pluginName)
{
    BenchlyPluginRegistrar* registrar = m_engine ? benchly_engine_get_plugin_registrar(m_engine, pluginName) : nullptr;
    if (!registrar)
        std::cerr << kEngineNotRunning << std::endl;
    return registrar;
}

} // namespace host
