/*
 * Asks the X server for the idle time over Qt's own display connection. idleTime() checks
 * isAvailable() first, because the query needs both an X11 display and the extension.
 */
#include "XScreenSaverIdle.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

Display* applicationDisplay()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when Qt runs on another platform. The connection belongs to Qt and
    // must not be closed here.
    return x11 ? x11->display() : nullptr;
}

} // namespace

bool XScreenSaverIdle::isAvailable()
{
    Display* display = applicationDisplay();
    int eventBase = 0;
    int errorBase = 0;
    return display && XScreenSaverQueryExtension(display, &eventBase, &errorBase);
}

std::optional<std::chrono::milliseconds> XScreenSaverIdle::idleTime()
{
    if (!isAvailable())
        return std::nullopt;
    Display* display = applicationDisplay();
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    // Stays empty when the query fails; info is freed either way.
    std::optional<std::chrono::milliseconds> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = std::chrono::milliseconds(info->idle);
    XFree(info);
    return idle;
}
