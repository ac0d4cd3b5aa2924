// Plug-in "audio_player": sound notifications.
#include "BenchlyPlugins.h"
#include "platform/qt/QtSoundPlayer.h"

extern "C" BENCHLY_PLUGIN_EXPORT void benchly_audio_player_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceSoundPlayer,
                                     static_cast<ISoundPlayer*>(new QtSoundPlayer),
                                     [](void* service) { delete static_cast<ISoundPlayer*>(service); });
}
