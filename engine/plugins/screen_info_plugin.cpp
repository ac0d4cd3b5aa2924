// Plug-in "screen_info": cursor position and display bounds. The window manager answers them, so this plug-in
// registers nothing of its own.
#include "BenchlyPlugins.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_screen_info_plugin_register(BenchlyPluginRegistrar* registrar)
{
    (void)registrar;
}
