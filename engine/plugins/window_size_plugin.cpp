// Plug-in "window_size": registered only; the application's own code does not call it.
#include "BenchlyPlugins.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_window_size_plugin_register(BenchlyPluginRegistrar* registrar)
{
    (void)registrar;
}
