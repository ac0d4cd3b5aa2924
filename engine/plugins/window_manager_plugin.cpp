// Plug-in "window_manager": size, position, opacity, always-on-top and the events of the application's window,
// and the badge on its task-bar entry.
#include "BenchlyPlugins.h"
#include "platform/qt/QtWindowManager.h"
#ifndef _WIN32
#include "platform/qt/UnityLauncherBadge.h"
#endif

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_window_manager_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceWindowManager,
                                     static_cast<IWindowManager*>(new QtWindowManager),
                                     [](void* service) { delete static_cast<IWindowManager*>(service); });
#ifndef _WIN32
    // On Windows the badge is the task bar's overlay icon (platform/win/TaskbarOverlay).
    benchly_plugin_registrar_provide(registrar, BenchlyServiceBadge, static_cast<IBadge*>(new UnityLauncherBadge),
                                     [](void* service) { delete static_cast<IBadge*>(service); });
#endif
}
