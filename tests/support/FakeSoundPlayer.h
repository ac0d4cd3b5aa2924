#pragma once

#include "platform/ISoundPlayer.h"

#include <QStringList>

// Records the sounds it is asked to play.
class FakeSoundPlayer final : public ISoundPlayer {
public:
    void play(const QString& resourcePath) override { played << resourcePath; }

    QStringList played;
};
