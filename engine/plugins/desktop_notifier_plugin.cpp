// Plug-in "desktop_notifier": system notifications.
#include "BenchlyPlugins.h"
#include "platform/qt/DBusDesktopNotifier.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_desktop_notifier_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceDesktopNotifier,
                                     static_cast<IDesktopNotifier*>(new DBusDesktopNotifier),
                                     [](void* service) { delete static_cast<IDesktopNotifier*>(service); });
}
