// Plug-in "screen_info": cursor position and display bounds, and whether the screen is locked and
// how long it has seen no input. The window manager answers the first two; this plug-in
// registers the away monitor.
#include "BenchlyPlugins.h"
#ifdef _WIN32
#include "platform/win/WinAwayMonitor.h"
#else
#include "platform/qt/DBusAwayMonitor.h"
#endif

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_screen_info_plugin_register(BenchlyPluginRegistrar* registrar)
{
#ifdef _WIN32
    IAwayMonitor* monitor = new WinAwayMonitor;
#else
    IAwayMonitor* monitor = new DBusAwayMonitor;
#endif
    benchly_plugin_registrar_provide(registrar, BenchlyServiceAwayMonitor, monitor,
                                     [](void* service) { delete static_cast<IAwayMonitor*>(service); });
}
