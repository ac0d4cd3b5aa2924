// The sound library: Qt Multimedia's player behind the entry point LazySoundPlayer resolves.
#include "LazySoundPlayer.h"
#include "QtSoundPlayer.h"

extern "C" Q_DECL_EXPORT ISoundPlayer* benchly_create_sound_player() { return new QtSoundPlayer; }

static_assert(std::is_same_v<decltype(&benchly_create_sound_player), LazySoundPlayer::Entry>);
