#include "LazySoundPlayer.h"

#include <QtDebug>

LazySoundPlayer::LazySoundPlayer(QString libraryPath)
    : m_library(std::move(libraryPath))
{ }

// The player goes before the library that holds its code. The library stays loaded: Qt
// Multimedia keeps threads and global state that must not lose their code.
LazySoundPlayer::~LazySoundPlayer() { m_player.reset(); }

void LazySoundPlayer::play(const QString& resourcePath)
{
    if (!m_tried) {
        m_tried = true;
        const auto entry = reinterpret_cast<Entry>(m_library.resolve(entryName));
        if (entry)
            m_player.reset(entry());
        else
            qInfo("No sound library (%s): alert sounds stay silent", qPrintable(m_library.errorString()));
    }
    if (m_player)
        m_player->play(resourcePath);
}
