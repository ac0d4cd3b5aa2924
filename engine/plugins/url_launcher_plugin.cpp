// Plug-in "url_launcher": links opened in the system browser.
#include "BenchlyPlugins.h"
#include "platform/qt/QtUrlOpener.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_url_launcher_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceUrlOpener, static_cast<IUrlOpener*>(new QtUrlOpener),
                                     [](void* service) { delete static_cast<IUrlOpener*>(service); });
}
