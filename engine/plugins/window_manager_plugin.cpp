// Plug-in "window_manager": size, position, opacity, always-on-top and the events of the application's window.
#include "BenchlyPlugins.h"
#include "QtWindowManager.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_window_manager_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceWindowManager, static_cast<IWindowManager*>(new QtWindowManager),
                                     [](void* service) { delete static_cast<IWindowManager*>(service); });
}
