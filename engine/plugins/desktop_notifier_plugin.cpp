// Plug-in "desktop_notifier": system notifications.
#include "BenchlyPlugins.h"
#ifdef _WIN32
#include "platform/qt/TrayDesktopNotifier.h"
using DesktopNotifier = TrayDesktopNotifier;
#else
#include "platform/qt/DBusDesktopNotifier.h"
using DesktopNotifier = DBusDesktopNotifier;
#endif

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_desktop_notifier_plugin_register(BenchlyPluginRegistrar* registrar)
{
    // The deleter casts its void* straight to IDesktopNotifier*, so the pointer handed over must
    // already have that type; in a class with several bases the interface can sit at another
    // address than the object.
    benchly_plugin_registrar_provide(registrar, BenchlyServiceDesktopNotifier,
                                     static_cast<IDesktopNotifier*>(new DesktopNotifier),
                                     [](void* service) { delete static_cast<IDesktopNotifier*>(service); });
}
