// Plug-in "audio_player": sound notifications.
#include "BenchlyPlugins.h"
#ifdef _WIN32
#include "platform/win/WinSoundPlayer.h"
using SoundPlayer = WinSoundPlayer;
#else
#include "platform/qt/QtSoundPlayer.h"
using SoundPlayer = QtSoundPlayer;
#endif

// Hands over the platform's sound player with its deleter. The pointer travels as ISoundPlayer on
// both sides, so the release works the same for either player class.
extern "C" BENCHLY_PLUGIN_EXPORT void benchly_audio_player_plugin_register(BenchlyPluginRegistrar* registrar)
{
    benchly_plugin_registrar_provide(registrar, BenchlyServiceSoundPlayer, static_cast<ISoundPlayer*>(new SoundPlayer),
                                     [](void* service) { delete static_cast<ISoundPlayer*>(service); });
}
