// Plug-in "window_close_hook": asking the application before the window closes. The window manager carries the hook
// (its prevent-close switch and close event), so this plug-in registers nothing of its own.
#include "BenchlyPlugins.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_window_close_hook_plugin_register(BenchlyPluginRegistrar* registrar)
{
    (void)registrar;
}
