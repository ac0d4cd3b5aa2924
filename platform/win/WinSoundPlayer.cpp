#include "platform/win/WinSoundPlayer.h"

#include <QFile>

#include <windows.h>

#include <mmsystem.h>

WinSoundPlayer::~WinSoundPlayer()
{
    // Stops a sound that still reads from m_playing.
    PlaySoundW(nullptr, nullptr, 0);
}

void WinSoundPlayer::play(const QString& resourcePath) { start(resourcePath); }

bool WinSoundPlayer::start(const QString& resourcePath)
{
    QString path = resourcePath;
    if (path.startsWith(QLatin1String("qrc:")))
        path.remove(0, 3);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray sound = file.readAll();
    // The sound playing reads from m_playing: stop it before the bytes go.
    PlaySoundW(nullptr, nullptr, 0);
    m_playing = std::move(sound);
    return PlaySoundW(reinterpret_cast<LPCWSTR>(m_playing.constData()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT)
        != FALSE;
}
