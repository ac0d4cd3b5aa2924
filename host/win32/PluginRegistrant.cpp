#include "PluginRegistrant.h"

#include "BenchlyPluginOrder.h"
#include "ViewController.h"

namespace host {

void registerPlugins(ViewController& controller)
{
    for (const BenchlyPluginEntry& plugin : kBenchlyPluginOrder) {
        // A plug-in given no registrar would have nothing to register with.
        if (BenchlyPluginRegistrar* registrar = controller.registrarFor(plugin.name))
            plugin.registerWith(registrar);
    }
}

} // namespace host
