// A stand-in for one platform plug-in: records that it was registered and with which registrar.
// Built once per plug-in, named by BENCHLY_TEST_PLUGIN_ROLE and BENCHLY_TEST_PLUGIN_FUNCTION.
#include "BenchlyPlugins.h"
#include "TestRecord.h"

extern "C" BENCHLY_PLUGIN_EXPORT void BENCHLY_TEST_PLUGIN_FUNCTION(BenchlyPluginRegistrar* registrar)
{
    testRecord("plugin %s registrar=%s", BENCHLY_TEST_PLUGIN_ROLE,
               registrar ? benchly_plugin_registrar_name(registrar) : "(none)");
}
