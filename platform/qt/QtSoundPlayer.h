#pragma once

#include "platform/ISoundPlayer.h"

#include <QObject>

class QSoundEffect;

// Plays sounds from the Qt resources with QSoundEffect. Without an audio output (servers,
// CI) playing does nothing and says so once on the log; it never blocks or throws.
class QtSoundPlayer final : public QObject, public ISoundPlayer {
    Q_OBJECT
public:
    explicit QtSoundPlayer(QObject* parent = nullptr);
    // resourcePath: ":/assets/audio/notify2.wav" (or the same as a qrc: URL).
    void play(const QString& resourcePath) override;

    // How many times a sound was started (tests).
    int started() const { return m_started; }

private:
    QSoundEffect* m_effect = nullptr;
    bool m_toldNoOutput = false;
    int m_started = 0;
};
