// Plug-in "url_launcher": links opened in the system browser.
#include "BenchlyPlugins.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_url_launcher_plugin_register(BenchlyPluginRegistrar* registrar)
{
    // Registered only: the application has no service of this kind yet.
    (void)registrar;
}
