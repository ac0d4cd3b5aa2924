// Plug-in "url_launcher": links opened in the system browser.
#include "BenchlyPlugins.h"
#ifdef _WIN32
#include "platform/win/WinUrlOpener.h"
using UrlOpener = WinUrlOpener;
#else
#include "platform/qt/QtUrlOpener.h"
using UrlOpener = QtUrlOpener;
#endif

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_url_launcher_plugin_register(BenchlyPluginRegistrar* registrar)
{
    // The deleter reads its void* as an IUrlOpener*, hence the cast on registration: a pointer to
    // the concrete class may hold a different address when it has several bases.
    benchly_plugin_registrar_provide(registrar, BenchlyServiceUrlOpener, static_cast<IUrlOpener*>(new UrlOpener),
                                     [](void* service) { delete static_cast<IUrlOpener*>(service); });
}
