// The real alert box, sound player and URL opener of the host, on the offscreen platform.
#include "platform/qt/LazySoundPlayer.h"
#include "platform/qt/QtAlertBox.h"
#include "platform/qt/QtSoundPlayer.h"
#include "platform/qt/QtUrlOpener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Picks the box out of the application's top-level widgets by type, object name and visibility. A
// box that is closed but not yet destroyed is hidden and so passed over. With no match the answer
// is null, and the caller's ASSERT ends the test.
QMessageBox* openAlertBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == "alertBox" && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST(PlatformServicesTest, TheAlertBoxOpensWithoutBlockingAndReportsItsClosingOnce)
{
    QtAlertBox alertBox;
    enum class Dismiss {
        Ok,
        Escape,
        CloseButton
    };
    for (const Dismiss how : { Dismiss::Ok, Dismiss::Escape, Dismiss::CloseButton }) {
        SCOPED_TRACE(int(how));
        int closed = 0;
        alertBox.show("User <b>x</b> is online", "", [&] { ++closed; });
        // The QPointer turns null when the box is destroyed, so the wait further down sees the
        // deletion itself and not just the hiding.
        QPointer<QMessageBox> box = openAlertBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), "User <b>x</b> is online");
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(closed, 0);
        switch (how) {
        case Dismiss::Ok: box->button(QMessageBox::Ok)->click(); break;
        case Dismiss::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        case Dismiss::CloseButton: box->close(); break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 2000));
        // Runs the event loop a little longer after the box is gone: a second, late callback would
        // raise the count to 2 and fail the check.
        QTest::qWait(20);
        EXPECT_EQ(closed, 1);
    }
}

TEST(PlatformServicesTest, TheChimeIsAShortSixteenBitPcmSound)
{
    QFile file(":/assets/audio/notify2.wav");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // The fixed offsets below reach up to byte 43 and assume a 16-byte format chunk with the data
    // chunk right behind it (12 + 24 + 8 = 44). A shorter file must stop here, or the reads would
    // run past its end.
    ASSERT_GT(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    EXPECT_EQ(u16(20), 1); // PCM
    EXPECT_EQ(u16(34), 16); // bits per sample
    EXPECT_EQ(wav.mid(36, 4), "data");
    // Bytes of sound over bytes per second: 88200 bytes at a rate of 88200 would be 1.0 s.
    const double seconds = double(u32(40)) / u32(28);
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 2.0);
    // Not silent, and ends in silence.
    qint16 loudest = 0;
    // Starts behind the header and takes the samples of all channels alike; the bound leaves out a
    // lone odd byte at the end.
    for (int at = 44; at + 1 < wav.size(); at += 2)
        loudest = std::max<qint16>(loudest, qAbs(qFromLittleEndian<qint16>(wav.constData() + at)));
    EXPECT_GT(loudest, 8000);
    EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + wav.size() - 2), 0);
}

TEST(PlatformServicesTest, PlayingWithoutAnAudioOutputDoesNothing)
{
    QtSoundPlayer player;
    player.play(":/assets/audio/notify2.wav");
    player.play(":/assets/audio/notify2.wav");
    // Holds on both kinds of machine: two plays are counted where there is a default output, none
    // where there isn't.
    EXPECT_EQ(player.started(), QMediaDevices::defaultAudioOutput().isNull() ? 0 : 2);
}

TEST(PlatformServicesTest, TheHostsSoundPlayerLoadsTheSoundLibraryOnTheFirstSoundOnly)
{
    LazySoundPlayer player(QStringLiteral(BENCHLY_SOUND_LIBRARY));
    EXPECT_FALSE(player.isLoaded());
    player.play(":/assets/audio/notify2.wav");
    EXPECT_TRUE(player.isLoaded());
    player.play(":/assets/audio/notify2.wav");
    EXPECT_TRUE(player.isLoaded());

    // Without the library every sound is silent, and nothing fails.
    LazySoundPlayer missing(QStringLiteral("/nonexistent/benchly_sound"));
    // The second call comes after a load that has already failed, and must be as quiet as the
    // first.
    missing.play(":/assets/audio/notify2.wav");
    missing.play(":/assets/audio/notify2.wav");
    EXPECT_FALSE(missing.isLoaded());
}

TEST(PlatformServicesTest, TheUrlOpenerOpensOnlyWebAddresses)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://benchly.invalid/faq", true },
        { "http://benchly.invalid/manual#setting_stats", true },
        { "https://t.me/benchly_bot?start=status", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "smb://host/share", false },
        { "https://", false },
        { "", false },
    };
    for (const auto& [url, web] : cases)
        EXPECT_EQ(QtUrlOpener::isWebAddress(QUrl(QString::fromLatin1(url))), web) << url;
    QtUrlOpener opener;
    EXPECT_FALSE(opener.open(QUrl("file:///etc/passwd")));
}

} // namespace
