// Avatars rendered into images: frame colour, opacity and badge of every status, the watch
// bell, the name rules, and the tooltips.
#include "support/FakePlatform.h"
#include "support/TempSettings.h"

#include "gui/theme/DarkTheme.h"
#include "gui/theme/MaterialIcon.h"
#include "gui/theme/PlainText.h"
#include "gui/theme/ToolTipDelayStyle.h"
#include "gui/models/AvatarImages.h"
#include "core/models/Notify.h"
#include "core/records/SettingsApp.h"
#include "core/models/Sizer.h"
#include "gui/widgets/AvatarWidget.h"
#include "gui/widgets/SharedImagePool.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Draws avatars into images off screen and checks them by counting pixels near an expected colour,
// by comparing whole images, and by the rectangles the widget reports. The fixture applies the
// theme, clears the watch list and sets a large avatar size before any widget exists, because
// sizes and watches come from shared singletons and a cache. Most tests build a user record here,
// hand it to a widget and render it; the last ones show the widget to count its paints or send it
// mouse events. All records share the hash "U" unless a test names another.
User member(int status, const QString& name = QStringLiteral("Ann"), const QString& hash = QStringLiteral("U"))
{
    User user;
    user.name = name;
    user.hash = hash;
    user.status = static_cast<benchly::StatusCode>(status);
    return user;
}

class AvatarWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DarkTheme::apply(*qApp);
        // A watch left over from an earlier test would put a bell on these avatars, since they use
        // the same hash.
        Notify::resetInstance();
        // A large avatar, so that frame and badges cover whole pixels.
        SettingsApp::setAvatarSize(70);
        // Must follow the size change, or Sizer could still hand out the sizes of the previous
        // setting.
        Sizer::clearCache();
    }
    void TearDown() override
    {
        Notify::resetInstance();
        // Drops the sizes worked out for this test's settings, so the next test does not inherit
        // them.
        Sizer::clearCache();
    }

    // The image starts out transparent and has the size of sizeHint(), so whatever is visible in
    // it was drawn by draw(). The painter is ended before the image is handed out.
    static QImage render(AvatarWidget& avatar)
    {
        QImage image(avatar.sizeHint(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        avatar.draw(painter);
        painter.end();
        return image;
    }
    static QImage render(const User& user)
    {
        AvatarWidget avatar(user);
        return render(avatar);
    }

    // Pixels that differ between two images inside an area.
    static int differences(const QImage& a, const QImage& b, const QRect& area)
    {
        int count = 0;
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // "less than or equal" in both loops. The area must lie within both images.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y);
        }
        return count;
    }
    // Compares red, green and blue one by one and ignores alpha. A fully transparent pixel
    // therefore passes as black, and callers that care have to check alpha themselves.
    static bool near(QColor a, QColor b, int tolerance = 4)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }

    TempSettings settings;
    FakePlatform fakes;
};

TEST_F(AvatarWidgetTest, EveryStatusHasItsFrameOpacityAndBadge)
{
    const QColor green(0x4C, 0xAF, 0x50), orange(0xFF, 0x98, 0x00), red(0xF4, 0x43, 0x36);
    const QColor deepOrange(0xFF, 0x57, 0x22), black(0, 0, 0);
    const QColor none(Qt::transparent);
    // The default picture's background (grey 400) at full strength, and at 0.4 over the
    // avatar's blue-grey background.
    const QColor bright(0xBD, 0xBD, 0xBD), dim(150, 164, 185);
    // What is expected for one status. A transparent frame colour means that the status has no
    // frame.
    struct Row {
        int status;
        QColor frame;
        QColor picture;
        AvatarWidget::BadgePlace place;
        QColor badge;
        QString toolTip;
        int plain; // the status drawn the same without the badge
    };
    using Place = AvatarWidget::BadgePlace;
    // Codes 5 and -7 stand for unknown statuses and must look exactly like status 0.
    const Row rows[] = {
        { 0, none, dim, Place::None, {}, "", 0 },
        { 1, green, bright, Place::None, {}, "", 1 },
        { 2, orange, bright, Place::None, {}, "", 2 },
        { 3, red, dim, Place::None, {}, "", 3 },
        { 10, green, bright, Place::Corner, deepOrange, "Working overtime", 1 },
        { 11, green, bright, Place::Corner, red, "Very busy", 1 },
        { 30, red, dim, Place::Centre, black, "On vacation", 3 },
        { 31, red, dim, Place::Centre, black, "Sick", 3 },
        { 32, none, dim, Place::Centre, black, "No connection", 0 },
        { 5, none, dim, Place::None, {}, "", 0 },
        { -7, none, dim, Place::None, {}, "", 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "status " << row.status);
        const AvatarWidget::StatusLook look = AvatarWidget::statusLook(static_cast<benchly::StatusCode>(row.status));
        EXPECT_EQ(look.place, row.place);
        EXPECT_EQ(look.toolTip, row.toolTip);

        AvatarWidget avatar(member(row.status));
        const QImage image = render(avatar);
        const QRectF picture = avatar.pictureRect();
        // Middle of the frame on the picture's left edge.
        const QPoint frame(int(picture.left() + Sizer::getAvatarBorderSize() / 2), int(picture.center().y()));
        // Without a frame the same point shows the dimmed picture itself. The tolerance is wider
        // here because the point lies close to the picture's edge.
        if (row.frame.alpha() == 0)
            EXPECT_TRUE(near(image.pixelColor(frame), dim, 12)) << image.pixelColor(frame).name().toStdString();
        else
            EXPECT_TRUE(near(image.pixelColor(frame), row.frame)) << image.pixelColor(frame).name().toStdString();
        // A quarter of the way in from the top left is clear of the frame and of a badge in the
        // lower right corner, so the picture's own strength can be read there.
        const QPoint inside(int(picture.left() + picture.width() * 0.25), int(picture.top() + picture.height() * 0.25));
        EXPECT_TRUE(near(image.pixelColor(inside), row.picture)) << image.pixelColor(inside).name().toStdString();

        // The partner status has the same frame and picture but no badge. Status 10, for instance,
        // is compared with 1: both are green and bright, so what differs inside the badge area is
        // the badge.
        const QImage plain = render(member(row.plain));
        if (row.place == Place::None) {
            EXPECT_EQ(image, plain);
            EXPECT_TRUE(avatar.statusBadgeRect().isEmpty());
            continue;
        }
        // Rounds outwards to whole pixels, so that partly covered pixels at the badge's edge are
        // counted too.
        const QRect badge = avatar.statusBadgeRect().toAlignedRect();
        EXPECT_GT(differences(image, plain, badge), 20);
        // The icon is drawn in its colour; a corner badge sits on a white circle.
        int inColour = 0;
        int white = 0;
        for (int y = badge.top(); y <= badge.bottom(); ++y) {
            for (int x = badge.left(); x <= badge.right(); ++x) {
                // The comparison adds 0 or 1. The limits further down are low on purpose: they ask
                // whether the colour is there at all, not for an exact glyph shape.
                inColour += near(image.pixelColor(x, y), row.badge, 8);
                white += near(image.pixelColor(x, y), Qt::white, 2);
            }
        }
        EXPECT_GT(inColour, 15);
        if (row.place == Place::Corner)
            EXPECT_GT(white, 15);
        if (row.place == Place::Centre) {
            EXPECT_DOUBLE_EQ(avatar.statusBadgeRect().left() - picture.left(), Sizer::getAvatarCenterPosition());
            // A centred badge sits one unit lower than its distance from the left edge.
            EXPECT_DOUBLE_EQ(avatar.statusBadgeRect().top() - picture.top(), Sizer::getAvatarCenterPosition() + 1);
        }
    }
}

// The badges' glyphs are drawn at their full size (getIconOverAvatarSize, 22 for the bell), and
// a corner glyph stays inside its white circle.
TEST_F(AvatarWidgetTest, BadgeGlyphsHaveTheirFullSize)
{
    // Result of a scan: the smallest rectangle around the matching pixels, and how many of those
    // lie beyond the circle.
    struct Ink {
        QRectF bounds;
        int outsideCircle = 0;
    };
    // Where pixels of `colour` lie inside `box`, and how many of them fall outside the circle
    // inscribed in it.
    const auto inkOf = [](const QImage& image, const QRectF& box, QColor colour) {
        Ink ink;
        // Cut to the image, because reading a pixel outside it is not valid.
        const QRect area = box.toAlignedRect().intersected(image.rect());
        // Half a pixel of slack for edge pixels: a box 35 wide allows 18, the bell's 22 allows
        // 11.5.
        const double radius = box.width() / 2 + 0.5;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // The generous tolerance also takes in softened edge pixels, which belong to the
                // glyph's extent.
                if (!near(image.pixelColor(x, y), colour, 40))
                    continue;
                // Each pixel counts as a square of side 1, so ink from column 3 to column 7 is 5
                // wide. Uniting with the empty starting rectangle gives just the first pixel.
                ink.bounds |= QRectF(x, y, 1, 1);
                // Distances are taken from the middle of the pixel, not from its upper left
                // corner.
                const QPointF centre(x + 0.5, y + 0.5);
                ink.outsideCircle += std::hypot(centre.x() - box.center().x(), centre.y() - box.center().y()) > radius;
            }
        }
        return ink;
    };
    // The glyph's ink at a pixel size, drawn alone.
    const auto glyphBounds = [&](QChar glyph, double size) {
        const int side = int(std::lround(size));
        // Twice the glyph size on each side, so nothing is cut off: size 35 gets a canvas of 70 by
        // 70.
        QImage alone(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
        // White and not transparent, because near() takes transparent pixels for black and would
        // count the whole canvas as ink.
        alone.fill(Qt::white);
        QPainter painter(&alone);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(MaterialIcon::font(side));
        painter.setPen(Qt::black);
        painter.drawText(alone.rect(), Qt::AlignCenter, QString(glyph));
        painter.end();
        return inkOf(alone, alone.rect(), Qt::black).bounds;
    };
    const double icon = Sizer::getIconOverAvatarSize();
    // Half of the avatar size set in SetUp. The comparisons below depend on that size.
    ASSERT_DOUBLE_EQ(icon, 35); // avatar size 70

    // The five statuses that carry a badge.
    for (int status : { 10, 11, 30, 31, 32 }) {
        SCOPED_TRACE(testing::Message() << "status " << status);
        const AvatarWidget::StatusLook look = AvatarWidget::statusLook(static_cast<benchly::StatusCode>(status));
        AvatarWidget avatar(member(status));
        const QRectF badge = avatar.statusBadgeRect();
        EXPECT_DOUBLE_EQ(badge.width(), icon);
        EXPECT_DOUBLE_EQ(badge.height(), icon);
        const Ink ink = inkOf(render(avatar), badge, look.iconColor);
        const QRectF expected = glyphBounds(look.icon, icon);
        // The glyph in the badge and the one drawn alone may fall differently on the pixel grid,
        // so two pixels of difference are accepted.
        EXPECT_NEAR(ink.bounds.width(), expected.width(), 2.0);
        EXPECT_NEAR(ink.bounds.height(), expected.height(), 2.0);
        // A centred badge has no white circle to stay inside.
        if (look.place == AvatarWidget::BadgePlace::Corner)
            EXPECT_EQ(ink.outsideCircle, 0);
    }

    const User watched = member(1);
    // The watch is added before the widget is built, so the avatar has its bell from the start.
    Notify::instance().addNotify(watched, Team { "T", "T1", "owner" });
    AvatarWidget avatar(watched);
    const Ink bell = inkOf(render(avatar), avatar.bellRect(), QColor(0xFF, 0x57, 0x22));
    const QRectF expected = glyphBounds(QChar(MaterialIcon::notifications), AvatarWidget::bellSize);
    EXPECT_NEAR(bell.bounds.width(), expected.width(), 2.0);
    EXPECT_NEAR(bell.bounds.height(), expected.height(), 2.0);
    EXPECT_EQ(bell.outsideCircle, 0);
}

TEST_F(AvatarWidgetTest, TheBadgeIconsAreInTheIconFont)
{
    const QFont font(QString::fromLatin1(DarkTheme::iconFontFamily));
    const QFontMetrics metrics(font);
    for (int status : { 10, 11, 30, 31, 32 }) {
        const QChar icon = AvatarWidget::statusLook(static_cast<benchly::StatusCode>(status)).icon;
        // Without the glyph in the font, the badge would show a substitute in place of its icon.
        EXPECT_TRUE(metrics.inFontUcs4(icon.unicode())) << status;
    }
}

TEST_F(AvatarWidgetTest, AWatchedCoworkerShowsTheBellOverTheCornerBadge)
{
    const User busy = member(11);
    AvatarWidget avatar(busy);
    const QImage before = render(avatar);
    EXPECT_FALSE(avatar.isWatched());
    EXPECT_TRUE(avatar.bellRect().isEmpty());

    Notify::instance().addNotify(busy, Team { "T", "T1", "owner" });
    // The same record is set again, so that the avatar takes up the watch added after it was
    // built.
    avatar.setUser(busy);
    EXPECT_TRUE(avatar.isWatched());
    const QImage after = render(avatar);
    const QRectF bell = avatar.bellRect();
    EXPECT_DOUBLE_EQ(bell.width(), 22);
    EXPECT_DOUBLE_EQ(bell.right(), avatar.pictureRect().right());
    EXPECT_DOUBLE_EQ(bell.bottom(), avatar.pictureRect().bottom());
    // The bell covers the middle of the corner badge. The two overlap by design, and the bell has
    // to be drawn last to stay visible.
    EXPECT_TRUE(bell.contains(avatar.statusBadgeRect().center()));
    // Deep orange bell pixels now cover the badge's corner.
    int bellPixels = 0;
    const QRect area = bell.toAlignedRect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            bellPixels += near(after.pixelColor(x, y), QColor(0xFF, 0x57, 0x22), 8);
    }
    EXPECT_GT(bellPixels, 15);
    EXPECT_GT(differences(before, after, area), 20);
}

TEST_F(AvatarWidgetTest, AnEmptyNameShowsNonameInGrey)
{
    AvatarWidget avatar(member(1, ""));
    EXPECT_EQ(avatar.nameLines(), QStringList { "Noname" });
    EXPECT_EQ(avatar.accessibleName(), "Noname");
    const QImage image = render(avatar);
    int grey = 0;
    int white = 0;
    const QRect area = avatar.nameRect().toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The alpha check is needed because near() ignores alpha; it leaves only nearly solid
            // pixels to be counted.
            grey += c.alpha() > 200 && near(c, QColor(0x9E, 0x9E, 0x9E), 6);
            white += c.alpha() > 200 && near(c, Qt::white, 6);
        }
    }
    EXPECT_GT(grey, 5);
    // Not a single white pixel may be left in the name's area, so the replacement name cannot have
    // been drawn in white.
    EXPECT_EQ(white, 0);
}

TEST_F(AvatarWidgetTest, NamesArePlainTextCutWithAnEllipsis)
{
    // A narrow avatar, so that the long name does not fit. The cache has to be cleared again after
    // the change.
    SettingsApp::setAvatarSize(38);
    Sizer::clearCache();
    AvatarWidget tags(member(1, "<b>x</b>"));
    // The lines are joined, so the check holds however the name is split. It asks only that no
    // character is dropped or read as markup.
    EXPECT_EQ(tags.nameLines().join(""), "<b>x</b>");
    EXPECT_EQ(tags.accessibleName(), "<b>x</b>");

    AvatarWidget longName(member(1, "Bartholomew Featherstonehaugh"));
    ASSERT_EQ(longName.nameLines().size(), 1);
    // The cut is marked by the single ellipsis character U+2026, not by three dots.
    EXPECT_TRUE(longName.nameLines()[0].endsWith(QChar(0x2026)));
    EXPECT_TRUE(longName.nameLines()[0].startsWith("Bar"));

    // Two lines: the name wraps, and what still does not fit is cut on the second line.
    SettingsApp::setIsUsernameTwoLines(true);
    Sizer::clearCache();
    // Setting the user again makes the existing widget lay out its name under the changed setting.
    longName.setUser(member(1, "Bartholomew Featherstonehaugh"));
    const QStringList lines = longName.nameLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // The height is rounded up, from 57.2 to 58, so the lowest part of the box is not cut off.
    EXPECT_EQ(longName.sizeHint().height(), 58); // box height 57.2

    AvatarWidget shortName(member(1, "Ann"));
    // Two lines are the limit, not a fixed number: a name that fits stays on one line.
    EXPECT_EQ(shortName.nameLines(), QStringList { "Ann" });
}

TEST_F(AvatarWidgetTest, ToolTipsShowTheBadgeTextAndNamesAsWritten)
{
    // The delay in milliseconds, asked of the application's style after SetUp has applied the
    // theme.
    EXPECT_EQ(qApp->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);

    // A tooltip text made from a name shows the name's characters, markup included.
    QTextDocument document;
    // The document reads its input as rich text. The name comes back unchanged only if toolTip()
    // has escaped the angle brackets and the ampersand.
    document.setHtml(PlainText::toolTip("<b>x</b> & <i>y</i>"));
    EXPECT_EQ(document.toPlainText(), "<b>x</b> & <i>y</i>");
}

TEST_F(AvatarWidgetTest, TheDefaultPictureIsOursAndShownWithoutAddress)
{
    const QImage picture = AvatarImages::defaultPicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(192, 192));
    // An empty address gives the default picture at once and not null, which would mean a download
    // under way or failed.
    EXPECT_EQ(AvatarImages::instance().picture(QString()), picture);
}

TEST_F(AvatarWidgetTest, AlikeAvatarsShareTheirPictureAndStillDrawTheirOwnStatus)
{
    // Counted relative to this value, so pictures held by something else do not disturb the test.
    const int before = SharedImagePool::size();
    {
        // One person in two teams, and a coworker in another status.
        AvatarWidget first(member(1)), second(member(1)), other(member(3));
        const QImage firstLook = render(first);
        EXPECT_EQ(render(second), firstLook);
        EXPECT_NE(render(other), firstLook);
        // Three avatars but two entries: one shared by the two with status 1, one for status 3.
        EXPECT_EQ(SharedImagePool::size(), before + 2);

        // A new status changes that avatar alone.
        second.setUser(member(3));
        EXPECT_EQ(render(second), render(other));
        EXPECT_EQ(render(first), firstLook);
        // The second avatar now shares the entry for status 3, and the first still holds the one
        // for status 1, so the count stays at two.
        EXPECT_EQ(SharedImagePool::size(), before + 2);
        second.setUser(member(2));
        // Drawn once so that its picture is in the pool before the count. Statuses 1, 2 and 3 then
        // hold one entry each.
        render(second);
        EXPECT_EQ(SharedImagePool::size(), before + 3);
    }
    // The pool lets go of the pictures that no avatar shows any more.
    EXPECT_EQ(SharedImagePool::size(), before);
}

TEST_F(AvatarWidgetTest, ARepeatedRecordRepaintsNothing)
{
    AvatarWidget avatar(member(1));
    avatar.show();
    // The paints that belong to showing the window should be over before the counter is installed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&avatar));
    int paints = 0;
    struct Counter : QObject {
        int* paints;
        bool eventFilter(QObject*, QEvent* e) override
        {
            *paints += e->type() == QEvent::Paint;
            // Returning false passes the event on, so the widget still paints while it is being
            // counted.
            return false;
        }
    } counter;
    counter.paints = &paints;
    avatar.installEventFilter(&counter);
    avatar.setUser(member(1));
    // Leaves time for a queued paint to arrive; checking at once would miss it.
    QTest::qWait(30);
    EXPECT_EQ(paints, 0);
    // A changed status must paint. This also proves that the counter works and that the zero above
    // means something.
    avatar.setUser(member(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 1000));
}

TEST_F(AvatarWidgetTest, AClickAndALongPress)
{
    AvatarWidget avatar(member(1));
    QSignalSpy clicks(&avatar, &AvatarWidget::clicked);
    QSignalSpy longPresses(&avatar, &AvatarWidget::longPressed);
    QTest::mouseClick(&avatar, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
    QTest::mousePress(&avatar, Qt::LeftButton);
    // The button stays down while the event loop runs, until the press has lasted long enough to
    // be reported.
    EXPECT_TRUE(longPresses.wait(2000));
    QTest::mouseRelease(&avatar, Qt::LeftButton);
    // Letting go after a long press must not count as a click as well, so the total is still the
    // one from the first click.
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(longPresses.size(), 1);
}

} // namespace
