/*
 * Holds one process-wide set of borrowed service pointers and hands them out. Required services
 * come back as references or throw; optional ones come back as they are, possibly null.
 */
#include "platform/Platform.h"

#include <stdexcept>

namespace {

PlatformRegistrar g_services;

// Before install or after reset, windowManager() throws "platform service not registered: window
// manager".
template <typename T> T& required(T* service, const char* name)
{
    if (!service)
        throw std::logic_error(std::string("platform service not registered: ") + name);
    return *service;
}

} // namespace

// Replaces the whole set: a service left null here is gone even if an earlier install supplied it.
void Platform::install(const PlatformRegistrar& services) { g_services = services; }

void Platform::reset() { g_services = PlatformRegistrar {}; }

IWindowManager& Platform::windowManager() { return required(g_services.windowManager, "window manager"); }

ICrashReporter& Platform::crashReporter() { return required(g_services.crashReporter, "crash reporter"); }

IDesktopNotifier& Platform::desktopNotifier() { return required(g_services.desktopNotifier, "desktop notifier"); }

ICrashReporter* Platform::crashReporterOrNull() { return g_services.crashReporter; }
IEventGuard* Platform::eventGuard() { return g_services.eventGuard; }
IAlertBox* Platform::alertBox() { return g_services.alertBox; }
ISoundPlayer* Platform::soundPlayer() { return g_services.soundPlayer; }
IUrlOpener* Platform::urlOpener() { return g_services.urlOpener; }
IBadge* Platform::badge() { return g_services.badge; }
IAwayMonitor* Platform::awayMonitor() { return g_services.awayMonitor; }
