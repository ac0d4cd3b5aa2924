// Plug-in "audio_player": sound notifications.
#include "BenchlyPlugins.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_audio_player_plugin_register(BenchlyPluginRegistrar* registrar)
{
    // Registered only: the application has no service of this kind yet.
    (void)registrar;
}
