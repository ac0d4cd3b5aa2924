#pragma once

#include <QString>

// Plays a short sound from the application's resources.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual void play(const QString& resourcePath) = 0;
};
