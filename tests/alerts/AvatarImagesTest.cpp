// Avatar pictures come only over https from the avatar host: a real HTTPS server on loopback
// plays the avatar host ("localhost"), a second one a foreign host ("127.0.0.1").
#include "support/FakePlatform.h"
#include "support/TestCertificate.h"
#include "support/TlsTestServer.h"

#include "core/Api/Api.h"
#include "support/ManualClock.h"
#include "core/avatar/AvatarOrigin.h"
#include "gui/models/AvatarImages.h"
#include "support/TempSettings.h"
#include "gui/widgets/AvatarWidget.h"

#include <QPainter>

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Drives AvatarImages, and an AvatarWidget on top of it, against two local HTTPS servers, and
// judges the outcome by the colour of a pixel and by the requests each server has logged. The
// fixture registers the routes and starts both servers before it points AvatarOrigin at the avatar
// server's port and gives the AvatarImages singleton a temporary cache folder. The picture routes
// answer in different solid colours, so the centre pixel tells which answer is on show. Where the
// retry delay matters, the tests move a ManualClock instead of waiting for real time.
std::string pngOf(QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// GoogleTest builds a new fixture for each test, so request logs, cache folder and brokenStatus
// start afresh. The AvatarImages singleton outlives the fixture and has to be reset by hand.
class AvatarImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done before any download starts, so that the client already trusts the shared test
        // certificates by then.
        Api::addTrustedCertificates(TestCertificate::shared().qtCertificates());
        avatarHost.http().Get("/avatar/red", [](const httplib::Request&, httplib::Response& res) {
            // One hour of freshness lets a later run use the stored copy. The disk test relies on
            // it when it expects no second request.
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content(pngOf(Qt::red), "image/png");
        });
        avatarHost.http().Get("/avatar/broken", [this](const httplib::Request&, httplib::Response& res) {
            res.status = brokenStatus.load();
            // The status is read several times for one answer. The readings agree because the
            // tests change it only between downloads.
            res.set_content(brokenStatus == 200 ? pngOf(Qt::blue) : "no",
                            brokenStatus == 200 ? "image/png" : "text/plain");
        });
        avatarHost.http().Get("/avatar/moved-here", [this](const httplib::Request&, httplib::Response& res) {
            // The port is read while a request is being answered, when the server is already
            // running, and not when the route is registered.
            res.set_redirect(QStringLiteral("https://localhost:%1/avatar/red").arg(avatarHost.port()).toStdString());
        });
        avatarHost.http().Get("/avatar/moved-away", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(QStringLiteral("https://127.0.0.1:%1/avatar/red").arg(foreignHost.port()).toStdString());
        });
        avatarHost.http().Get("/avatar/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>hello</html>", "text/html");
        });
        // The pattern matches every path, so a request that should not have been made is answered
        // in green and also shows up in the request log.
        foreignHost.http().Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pngOf(Qt::green), "image/png");
        });
        avatarHost.start();
        foreignHost.start();
        startImages();
    }
    // Runs before the fixture's members are destroyed, so the singleton goes before the servers
    // and the cache folder it uses.
    void TearDown() override { AvatarImages::resetInstance(); }

    // Also called in the middle of a test to imitate a restart: the old instance and what it held
    // are dropped, while cacheDir and its contents stay. The origin and the folder must be set
    // before the first picture() call.
    void startImages()
    {
        AvatarImages::resetInstance();
        AvatarOrigin::set(QStringLiteral("localhost"), avatarHost.port());
        AvatarImages::instance().setCacheDirectory(cacheDir.path());
    }

    QString onAvatarHost(const QString& path) const
    {
        // The path is filled in last, so a percent sign inside it cannot be taken for a place
        // marker.
        return QStringLiteral("https://localhost:%1%2").arg(avatarHost.port()).arg(path);
    }

    // Asks for the picture and waits until its download has ended, if one started.
    QImage fetch(const QString& url)
    {
        QSignalSpy changed(&AvatarImages::instance(), &AvatarImages::pictureChanged);
        // A null image means the download is still to come. A default picture is not null, so a
        // refused address returns here without waiting.
        const QImage first = AvatarImages::instance().picture(url);
        if (!first.isNull())
            return first;
        // The wait runs the event loop that delivers the answer. A failed download is expected to
        // raise pictureChanged too, and the second picture() call then returns null again.
        EXPECT_TRUE(changed.wait(5000)) << url.toStdString();
        return AvatarImages::instance().picture(url);
    }

    // Separates the two kinds of "no picture": null for a download that is running or has failed,
    // the default picture for an address that may not be fetched.
    static bool isDefault(const QImage& image) { return image == AvatarImages::defaultPicture(); }

    TlsTestServer avatarHost;
    TlsTestServer foreignHost;
    QTemporaryDir cacheDir;
    // Atomic because the test changes it while the server's handler reads it on another thread.
    std::atomic<int> brokenStatus { 500 };
    FakePlatform fakes;
};

TEST_F(AvatarImagesTest, OnlyHttpsAddressesOfTheAvatarHostMayBeFetched)
{
    // Replaces the loopback origin from SetUp, so that addresses without a port are judged as port
    // 443.
    AvatarOrigin::set("gravatar.com", 443);
    const std::pair<const char*, bool> cases[] = {
        { "https://gravatar.com/avatar/0123456789abcdef0123456789abcdef", true },
        { "https://www.gravatar.com/avatar/0123456789abcdef0123456789abcdef?s=80", true },
        { "https://GRAVATAR.com/avatar/x", true },
        { "http://gravatar.com/avatar/x", false },
        { "gravatar.com/avatar/x", false },
        { "ftp://gravatar.com/avatar/x", false },
        { "https://gravatar.com:8443/avatar/x", false },
        { "https://user:pw@gravatar.com/avatar/x", false },
        { "https://gravatar.com.evil.example/avatar/x", false },
        { "https://evilgravatar.com/avatar/x", false },
        { "https://sub.gravatar.com/avatar/x", false },
        { "https://127.0.0.1/avatar/x", false },
        { "file:///etc/passwd", false },
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(AvatarOrigin::isAllowed(QUrl(QString::fromLatin1(url))), allowed) << url;
}

TEST_F(AvatarImagesTest, APictureIsDownloadedOncePerAddress)
{
    const QString url = onAvatarHost("/avatar/red");
    // Nothing yet: the avatar's background shows while the download runs.
    EXPECT_TRUE(AvatarImages::instance().picture(url).isNull());
    // The call above has already started the download, so this one must join it instead of sending
    // a second request.
    const QImage picture = fetch(url);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(4, 4), QColor(Qt::red));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(AvatarImages::instance().picture(url), picture);
    // Gives a wrongly started request time to reach the server before the log is counted.
    QTest::qWait(50);
    EXPECT_EQ(avatarHost.requests().size(), 1u);
}

TEST_F(AvatarImagesTest, ThePictureIsKeptOnDiskForTheNextRun)
{
    const QString url = onAvatarHost("/avatar/red");
    ASSERT_FALSE(fetch(url).isNull());
    startImages(); // a new run over the same cache folder
    // The stored copy may come back at once or after a signal, and fetch() copes with both. The
    // count below shows that the server was not asked again.
    const QImage again = fetch(url);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(avatarHost.requests().size(), 1u);
}

TEST_F(AvatarImagesTest, AForeignHostIsNeverContacted)
{
    // The first address has the right scheme but the wrong host, the second the right host and
    // port but plain http. Both must give the default picture at once, not null.
    for (const QString& url : { QStringLiteral("https://127.0.0.1:%1/avatar/red").arg(foreignHost.port()),
                                QStringLiteral("http://localhost:%1/avatar/red").arg(avatarHost.port()) }) {
        EXPECT_TRUE(isDefault(AvatarImages::instance().picture(url))) << url.toStdString();
    }
    QTest::qWait(200);
    EXPECT_TRUE(foreignHost.requests().empty());
    EXPECT_TRUE(avatarHost.requests().empty());
}

TEST_F(AvatarImagesTest, RedirectsAreFollowedOnlyOnTheAvatarHost)
{
    const QImage here = fetch(onAvatarHost("/avatar/moved-here"));
    ASSERT_FALSE(here.isNull());
    EXPECT_EQ(here.pixelColor(4, 4), QColor(Qt::red));

    // Not followed: the download fails, and the avatar's background shows.
    EXPECT_TRUE(fetch(onAvatarHost("/avatar/moved-away")).isNull());
    QTest::qWait(100);
    EXPECT_TRUE(foreignHost.requests().empty());
}

TEST_F(AvatarImagesTest, AFailedDownloadIsTriedAgainAfterAMinuteAtMost)
{
    // The retry delay is measured on this clock, which stands still at 9:00:00 until the test
    // moves it.
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    const QString url = onAvatarHost("/avatar/broken");
    EXPECT_TRUE(fetch(url).isNull());
    EXPECT_EQ(avatarHost.requests().size(), 1u);

    brokenStatus = 200;
    // The failure was at 9:00:00 and it is now 9:00:59, so picture() must neither return anything
    // nor ask the server.
    clock.advanceMs(59'000);
    EXPECT_TRUE(AvatarImages::instance().picture(url).isNull());
    QTest::qWait(100);
    EXPECT_EQ(avatarHost.requests().size(), 1u);

    // Completes 60,000 ms since the failure, which is enough for the next picture() call to send
    // the second request.
    clock.advanceMs(1'000);
    const QImage picture = fetch(url);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_EQ(avatarHost.requests().size(), 2u);
}

TEST_F(AvatarImagesTest, AnAnswerThatIsNoPictureShowsNoPicture)
{
    // The answer has status 200, but HTML does not decode as an image. It counts as a failed
    // download and gives null, not the default picture.
    EXPECT_TRUE(fetch(onAvatarHost("/avatar/text")).isNull());
}

// Draws the avatar without showing a window and returns the pixel at the picture's centre. The
// drawing matters as well as the colour, since the test below also calls this just to make the
// avatar ask for its picture.
QColor pictureCentre(AvatarWidget& avatar)
{
    QImage image(avatar.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    avatar.draw(painter);
    painter.end();
    return image.pixelColor(avatar.pictureRect().center().toPoint());
}

TEST_F(AvatarImagesTest, AnAvatarShowsItsPictureOnceItArrivesAndRetriesAFailedOne)
{
    TempSettings settings;
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    User user;
    user.hash = "U";
    user.status = benchly::StatusCode::Working;
    user.imageUrl = onAvatarHost("/avatar/red");
    AvatarWidget avatar(user);
    // While the download runs the blue-grey background shows.
    EXPECT_EQ(pictureCentre(avatar), QColor::fromRgba(AvatarWidget::pictureBackground));
    // Late enough to miss nothing: the answer needs the event loop, which has not run since the
    // first drawing.
    QSignalSpy changed(&AvatarImages::instance(), &AvatarImages::pictureChanged);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(pictureCentre(avatar), QColor(Qt::red));

    // A failed picture shows the background, not the default picture; a redraw a minute
    // later tries again.
    user.imageUrl = onAvatarHost("/avatar/broken");
    avatar.setUser(user);
    pictureCentre(avatar);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(pictureCentre(avatar), QColor::fromRgba(AvatarWidget::pictureBackground));
    // The clock has not moved since the failure, so setting the same record again must not bring a
    // new attempt.
    avatar.setUser(user);
    EXPECT_EQ(pictureCentre(avatar), QColor::fromRgba(AvatarWidget::pictureBackground)) << "within the minute";
    // An address the board may not fetch shows our own picture.
    User foreign = user;
    foreign.imageUrl = QStringLiteral("https://127.0.0.1:%1/avatar/red").arg(foreignHost.port());
    avatar.setUser(foreign);
    // The default picture measures 192 by 192, so (96, 96) is its centre, the same spot that
    // pictureCentre() reads.
    EXPECT_EQ(pictureCentre(avatar), AvatarImages::defaultPicture().pixelColor(96, 96));
    avatar.setUser(user);
    brokenStatus = 200;
    // Exactly the retry delay after the failure. The next drawing starts the download, and the one
    // after the signal shows blue.
    clock.advanceMs(AvatarImages::retryAfterMs);
    avatar.setUser(user);
    pictureCentre(avatar);
    ASSERT_TRUE(changed.wait(5000));
    avatar.setUser(user);
    EXPECT_EQ(pictureCentre(avatar), QColor(Qt::blue));
}

} // namespace
