#include "QtSoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

QtSoundPlayer::QtSoundPlayer(QObject* parent)
    : QObject(parent)
{ }

void QtSoundPlayer::play(const QString& resourcePath)
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        if (!m_toldNoOutput) {
            m_toldNoOutput = true;
            qInfo("No audio output: alert sounds stay silent");
        }
        return;
    }
    const QUrl source = resourcePath.startsWith(u':') ? QUrl(QStringLiteral("qrc") + resourcePath) : QUrl(resourcePath);
    if (!m_effect) {
        m_effect = new QSoundEffect(output, this);
        m_effect->setLoopCount(1);
    }
    if (m_effect->source() != source)
        m_effect->setSource(source); // loads in the background; play() waits for it
    // Every alert plays from the start, also while the previous one still sounds.
    m_effect->stop();
    m_effect->play();
    ++m_started;
}
