// Plug-in "alert_box": alert notifications.
#include "BenchlyPlugins.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_alert_box_plugin_register(BenchlyPluginRegistrar* registrar)
{
    // Registered only: the application has no service of this kind yet.
    (void)registrar;
}
