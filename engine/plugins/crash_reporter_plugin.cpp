// Plug-in "crash_reporter": error reports into the outbox, posted to the configured endpoint.
#include "BenchlyPlugins.h"
#include "platform/qt/OutboxCrashReporter.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_crash_reporter_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceCrashReporter,
                                     static_cast<ICrashReporter*>(new OutboxCrashReporter),
                                     [](void* service) { delete static_cast<ICrashReporter*>(service); });
}
