/*
 * Ties a top-level window to the engine's view. Creation builds the controller, registers the
 * plug-ins, embeds the view and reveals the window on a frame callback; while the controller
 * exists it sees each message before the base class does.
 */
#include "HostWindow.h"

#include "PluginRegistrant.h"

namespace host {

HostWindow::HostWindow(const EngineProject& project)
    : m_project(project)
{ }

HostWindow::~HostWindow()
{
    // The base destructor no longer reaches onDestroyed of this class.
    m_controller.reset();
}

bool HostWindow::onCreated()
{
    if (!Win32Window::onCreated())
        return false;
    const RECT area = clientArea();
    m_controller = std::make_unique<ViewController>(area.right - area.left, area.bottom - area.top, m_project);
    if (!m_controller->engine() || !m_controller->view())
        return false;
    registerPlugins(*m_controller);
    attachContent(m_controller->viewWindow());
    // The lambda captures nothing, and the window travels as the context pointer instead.
    m_controller->setNextFrameCallback([](void* window) { static_cast<HostWindow*>(window)->revealWindow(); }, this);
    return true;
}

void HostWindow::onDestroyed()
{
    // The controller goes first, so the view is released before the base class finishes its own
    // teardown.
    m_controller.reset();
    Win32Window::onDestroyed();
}

LRESULT HostWindow::onMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages can arrive before the controller is built or after it is released.
    if (m_controller) {
        if (std::optional<LRESULT> handled = m_controller->handleTopLevelMessage(window, message, wparam, lparam))
            return *handled;
        if (message == WM_FONTCHANGE)
            m_controller->reloadSystemFonts();
    }
    return Win32Window::onMessage(window, message, wparam, lparam);
}

} // namespace host
