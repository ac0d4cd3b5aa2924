// Plug-in "alert_box": alert notifications.
#include "BenchlyPlugins.h"
#include "platform/qt/QtAlertBox.h"

// Hands over a new alert box with the function that deletes it. Both casts name IAlertBox, because
// a void pointer must return to the type it came from.
extern "C" BENCHLY_PLUGIN_EXPORT void benchly_alert_box_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceAlertBox, static_cast<IAlertBox*>(new QtAlertBox),
                                     [](void* service) { delete static_cast<IAlertBox*>(service); });
}
