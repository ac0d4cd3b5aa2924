#pragma once

#include "platform/ISoundPlayer.h"

#include <QByteArray>

// Plays a WAV sound from the Qt resources with the system's PlaySoundW, without waiting. The
// sound's bytes stay in memory while it plays; a new sound replaces the one playing.
class WinSoundPlayer final : public ISoundPlayer {
public:
    ~WinSoundPlayer() override;
    // resourcePath: ":/assets/audio/notify2.wav" (or the same as a qrc: URL).
    void play(const QString& resourcePath) override;
    // play() with the answer: whether the resource was read and PlaySoundW took the sound.
    bool start(const QString& resourcePath);

private:
    QByteArray m_playing;
};
