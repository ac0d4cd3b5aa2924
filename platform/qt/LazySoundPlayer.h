#pragma once

#include "platform/ISoundPlayer.h"

#include <QLibrary>
#include <QString>

#include <memory>

// A sound player that loads the real one (Qt Multimedia, with the audio system's libraries
// behind it) from a separate library the first time a sound is played, so that a board that
// never alerts does not carry them. Without the library playing does nothing and says so once
// on the log.
class LazySoundPlayer final : public ISoundPlayer {
public:
    // libraryPath: the sound library, as QLibrary takes it (the suffix may be left out).
    explicit LazySoundPlayer(QString libraryPath);
    ~LazySoundPlayer() override;

    void play(const QString& resourcePath) override;

    // Whether the library has been loaded and gave a player (tests).
    bool isLoaded() const { return m_player != nullptr; }

    // The sound library's entry point: a new player, owned by the caller.
    static constexpr const char* entryName = "benchly_create_sound_player";
    using Entry = ISoundPlayer* (*)();

private:
    QLibrary m_library;
    std::unique_ptr<ISoundPlayer> m_player;
    bool m_tried = false;
};
