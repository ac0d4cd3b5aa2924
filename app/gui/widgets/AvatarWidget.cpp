/*
 * Draws one user from two caches: an image with the picture, frame and badges, and prepared texts
 * for the name. setUser compares the new record, watch flag and sizes with the stored ones and
 * only marks as invalid the caches whose inputs changed; the ensure methods rebuild them at the
 * next draw. Both caches use the fonts, so the fonts are made first. The rectangle methods are
 * shared by drawing and tooltips, which keeps the two in step. Clicks and long presses come from
 * the long-press filter, the right button and the keyboard.
 */
#include "gui/widgets/AvatarWidget.h"

#include "protocol/StatusCode.h"
#include "gui/theme/DarkTheme.h"
#include "gui/theme/MaterialColors.h"
#include "gui/theme/MaterialIcon.h"
#include "gui/theme/PlainText.h"
#include "gui/models/AvatarImages.h"
#include "core/models/Notify.h"
#include "core/models/Sizer.h"
#include "core/records/SettingsApp.h"
#include "gui/widgets/LongPressFilter.h"
#include "gui/widgets/SharedImagePool.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace {

using benchly::StatusCode;

// Rounds to a whole pixel size and never goes below 1, since QFont accepts only sizes above zero:
// 13.6 gives 14, 0.3 gives 1.
int pixels(double size) { return std::max(1, int(std::lround(size))); }

// Plain text is set explicitly because QStaticText would otherwise guess the format and could read
// a name such as "<b>Al</b>" as markup. Preparing with the font here makes size() right before
// anything is painted; the painter must later use the same font, or the text is laid out again.
QStaticText plainStaticText(const QString& text, const QFont& font)
{
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.setPerformanceHint(QStaticText::AggressiveCaching);
    staticText.prepare(QTransform(), font);
    return staticText;
}

// What a name looks like on one line: control characters (line breaks, tabs) become spaces.
QString drawableName(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return out;
}

// Centres by the size of the prepared text, so the glyph has to be prepared with the font the
// painter has set. A glyph 16 wide in a box 22 wide starts 3 from the box's left.
void drawGlyphCentred(QPainter& painter, const QStaticText& glyph, const QRectF& box)
{
    const QSizeF size = glyph.size();
    painter.drawStaticText(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), glyph);
}

} // namespace

// The one table from which the frame, the dimming, the badge with its position, the tooltip and
// the accessible description are taken. A status with a badge needs its icon, place and tooltip
// set together: the place decides whether a badge is drawn at all, and an empty tooltip shows
// nothing on hover.
AvatarWidget::StatusLook AvatarWidget::statusLook(StatusCode status)
{
    // Alpha 0 is the mark for "no frame" that ensurePictureLayer tests.
    const QColor none(Qt::transparent);
    switch (status) {
    case StatusCode::Working: return { QColor::fromRgba(MaterialColors::green), 1.0, {}, {}, BadgePlace::None, {} };
    case StatusCode::Pause: return { QColor::fromRgba(MaterialColors::orange), 1.0, {}, {}, BadgePlace::None, {} };
    case StatusCode::Off: return { QColor::fromRgba(MaterialColors::red), 0.4, {}, {}, BadgePlace::None, {} };
    case StatusCode::Overtime:
        return { QColor::fromRgba(MaterialColors::green),
                 1.0,
                 QChar(MaterialIcon::fire),
                 QColor::fromRgba(MaterialColors::deepOrange),
                 BadgePlace::Corner,
                 QStringLiteral("Working overtime") };
    case StatusCode::Busy:
        return { QColor::fromRgba(MaterialColors::green),
                 1.0,
                 QChar(MaterialIcon::doNotDisturbOn),
                 QColor::fromRgba(MaterialColors::red),
                 BadgePlace::Corner,
                 QStringLiteral("Very busy") };
    case StatusCode::Vacation:
        return { QColor::fromRgba(MaterialColors::red),
                 0.4,
                 QChar(MaterialIcon::beachAccess),
                 QColor::fromRgba(MaterialColors::black),
                 BadgePlace::Centre,
                 QStringLiteral("On vacation") };
    case StatusCode::Sick:
        return { QColor::fromRgba(MaterialColors::red),
                 0.4,
                 QChar(MaterialIcon::sick),
                 QColor::fromRgba(MaterialColors::black),
                 BadgePlace::Centre,
                 QStringLiteral("Sick") };
    case StatusCode::NoConnection:
        return { none,
                 0.4,
                 QChar(MaterialIcon::linkOff),
                 QColor::fromRgba(MaterialColors::black),
                 BadgePlace::Centre,
                 QStringLiteral("No connection") };
    default: return { none, 0.4, {}, {}, BadgePlace::None, {} };
    }
}

AvatarWidget::AvatarWidget(const User& user, QWidget* parent)
    : QWidget(parent)
    , m_longPress(new LongPressFilter(this))
{
    setObjectName(QStringLiteral("avatar"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_longPress, &LongPressFilter::tapped, this, &AvatarWidget::clicked);
    connect(m_longPress, &LongPressFilter::longPressed, this, &AvatarWidget::longPressed);
    connect(&AvatarImages::instance(), &AvatarImages::pictureChanged, this, &AvatarWidget::onPictureChanged);
    // The fields are filled before the two calls below, which read them. The cache flags stay
    // false, so the first draw builds everything.
    m_user = user;
    m_watched = Notify::instance().isNotify(user);
    m_metrics = currentMetrics();
    updateAccessibleName();
    resize(sizeHint());
}

// Takes a snapshot that setUser can compare as a whole. A changed size or line setting is
// therefore noticed at the next setUser call, not at the moment it changes.
AvatarWidget::Metrics AvatarWidget::currentMetrics()
{
    Metrics m;
    m.avatar = Sizer::getAvatarSize();
    m.border = Sizer::getAvatarBorderSize();
    m.boxWidth = Sizer::getAvatarBoxWidth();
    m.boxHeight = Sizer::getAvatarBoxHeight();
    m.text = Sizer::getAvatarTextSize();
    m.icon = Sizer::getIconOverAvatarSize();
    m.centre = Sizer::getAvatarCenterPosition();
    m.lines = SettingsApp::getIsUsernameTwoLines() ? 2 : 1;
    return m;
}

void AvatarWidget::setUser(const User& user)
{
    const bool watched = Notify::instance().isNotify(user);
    const Metrics metrics = currentMetrics();
    // The watch flag is compared separately because it comes from Notify and not from the record
    // passed in.
    if (user == m_user && watched == m_watched && metrics == m_metrics) {
        // Asking again lets a failed picture be tried once more after its minute.
        if (m_layerValid && !m_user.imageUrl.isEmpty() && currentPicture().cacheKey() != m_layerPictureKey) {
            // The cache key differs when the store now returns another image than the layer was
            // composed from, for example a loaded picture after a null one, whose key is 0.
            m_layerValid = false;
            update();
        }
        return;
    }
    // New sizes invalidate all three caches. Otherwise a new name leaves the picture layer alone,
    // and a new status or picture leaves the name layout alone.
    const bool sized = !(metrics == m_metrics);
    if (sized || user.imageUrl != m_user.imageUrl || user.status != m_user.status || watched != m_watched)
        m_layerValid = false;
    if (sized || user.name != m_user.name)
        m_nameValid = false;
    if (sized)
        m_fontsValid = false;
    m_user = user;
    m_watched = watched;
    m_metrics = metrics;
    updateAccessibleName();
    if (sized) {
        // sizeHint reads m_metrics, so this comes after the assignment above. updateGeometry tells
        // a surrounding layout about the new hint; resize applies it where no layout does.
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

// The 4 is a margin of 2 on each side of the box, which is why the other rectangles start at x =
// 2. Fractions round up so nothing is cut: a box 60.5 wide gives 65.
QSize AvatarWidget::sizeHint() const
{
    return QSize(int(std::ceil(m_metrics.boxWidth + 4)), int(std::ceil(m_metrics.boxHeight)));
}

// Centres the picture in the box: a box of 60 and an avatar of 40 give x = 2 + 10 = 12.
QRectF AvatarWidget::pictureRect() const
{
    return QRectF(2 + (m_metrics.boxWidth - m_metrics.avatar) / 2, 0, m_metrics.avatar, m_metrics.avatar);
}

// A corner badge ends flush with the picture's right and bottom edges: with the picture at x = 12,
// 40 wide, and an icon of 16, it starts at (36, 24). Without a badge the result is an empty
// rectangle, which contains no point, so the tooltip code needs no extra check.
QRectF AvatarWidget::statusBadgeRect() const
{
    const QRectF picture = pictureRect();
    const double icon = m_metrics.icon;
    switch (statusLook(m_user.status).place) {
    case BadgePlace::Corner: return QRectF(picture.right() - icon, picture.bottom() - icon, icon, icon);
    case BadgePlace::Centre:
        return QRectF(picture.left() + m_metrics.centre, picture.top() + m_metrics.centre + 1, icon, icon);
    case BadgePlace::None: break;
    }
    return {};
}

// This is the same corner that a corner badge uses. When both are present the bell is painted
// later and asked first for tooltips, so what is seen and what is explained agree.
QRectF AvatarWidget::bellRect() const
{
    if (!m_watched)
        return {};
    const QRectF picture = pictureRect();
    return QRectF(picture.right() - bellSize, picture.bottom() - bellSize, bellSize, bellSize);
}

QRectF AvatarWidget::nameRect() const
{
    return QRectF(2, m_metrics.avatar, m_metrics.boxWidth, m_metrics.boxHeight - m_metrics.avatar);
}

// The layout is built on demand, so this getter may have to fill the cache first. It therefore
// gives current lines even before the first paint.
QStringList AvatarWidget::nameLines() const
{
    const_cast<AvatarWidget*>(this)->ensureNameLayout();
    return m_nameLines;
}

QImage AvatarWidget::currentPicture() const { return AvatarImages::instance().picture(m_user.imageUrl); }

// The signal arrives for every picture, so avatars showing another one ignore it. The new image is
// not fetched here but when the layer is composed at the next draw.
void AvatarWidget::onPictureChanged(const QString& url)
{
    if (url != m_user.imageUrl)
        return;
    m_layerValid = false;
    update();
}

// Reads m_user, so it has to run after the record is stored. The badge's tooltip doubles as the
// description, which gives screen readers the meaning of an icon they can't see.
void AvatarWidget::updateAccessibleName()
{
    setAccessibleName(m_user.name.isEmpty() ? nonameText : m_user.name);
    setAccessibleDescription(statusLook(m_user.status).toolTip);
}

void AvatarWidget::ensureFonts()
{
    if (m_fontsValid)
        return;
    m_fontsValid = true;
    // Sizes are logical pixels, whatever the device's resolution.
    m_nameFont = QFont(QString::fromLatin1(DarkTheme::fontFamily));
    m_nameFont.setPixelSize(pixels(m_metrics.text));
    // The badges' glyphs are drawn at their full icon size.
    m_iconFont = MaterialIcon::font(pixels(m_metrics.icon));
    m_bellFont = m_iconFont;
    m_bellFont.setPixelSize(pixels(bellSize));
    // A line is exactly one text size high; the baseline sits where the font's ascent puts
    // it when its ascent and descent are scaled to that height.
    const QFontMetricsF metrics(m_nameFont);
    // With a text size of 12, an ascent of 15 and a descent of 5, the baseline lies 12 * 15 / 20 =
    // 9 below the line's top. A font reporting no height would divide by zero, so the whole text
    // size is used instead.
    const double natural = metrics.ascent() + metrics.descent();
    m_nameAscent = natural > 0 ? m_metrics.text * metrics.ascent() / natural : m_metrics.text;
    m_nameFontAscent = metrics.ascent();
}

// Fills m_nameLines and, line for line, m_nameText, which draw paints. It also sets m_nameElided,
// on which the name's tooltip depends. The fonts come first because both measuring and wrapping
// use m_nameFont.
void AvatarWidget::ensureNameLayout()
{
    ensureFonts();
    if (m_nameValid)
        return;
    m_nameValid = true;
    const QString text = m_user.name.isEmpty() ? nonameText : drawableName(m_user.name);
    const QFontMetricsF metrics(m_nameFont);
    const double width = m_metrics.boxWidth;
    m_nameLines.clear();
    m_nameElided = false;
    if (m_metrics.lines <= 1) {
        const QString line = metrics.elidedText(text, Qt::ElideRight, width);
        m_nameElided = line != text;
        m_nameLines << line;
    } else {
        QTextLayout layout(text, m_nameFont);
        QTextOption option;
        // Breaks between words where possible, but inside a word that alone is wider than the box.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int consumed = 0;
        for (int i = 0; i < m_metrics.lines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (i == m_metrics.lines - 1) {
                // The last line takes the rest of the text, cut with an ellipsis when it is longer.
                const QString rest = text.mid(line.textStart());
                const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
                m_nameElided = shown != rest;
                m_nameLines << shown;
                consumed = text.size();
            } else {
                // The length includes the space at which the line broke. It counts as consumed but
                // is trimmed from the shown line, where it would shift the centring: "Anna Maria
                // Schmidt" broken after "Maria" consumes 11 characters and shows 10.
                m_nameLines << text.mid(line.textStart(), line.textLength()).trimmed();
                consumed = line.textStart() + line.textLength();
            }
            // A short name stops here, so there can be fewer lines than the setting allows.
            if (consumed >= text.size())
                break;
        }
        layout.endLayout();
    }
    m_nameText.clear();
    for (const QString& line : std::as_const(m_nameLines))
        m_nameText << plainStaticText(line, m_nameFont);
}

void AvatarWidget::ensurePictureLayer(qreal devicePixelRatio)
{
    // The pixel ratio is part of the cache's key: a widget moved to a screen with another scale
    // gets a new, sharp layer.
    if (m_layerValid && m_layer.devicePixelRatio() == devicePixelRatio)
        return;
    ensureFonts();
    const StatusLook look = statusLook(m_user.status);
    const double side = m_metrics.avatar;
    // The image is sized in device pixels, rounded up: a side of 41 at ratio 1.5 gives 62. With
    // the ratio set on the image, all painting below stays in logical units.
    const int pixelsSide = int(std::ceil(side * devicePixelRatio));
    QImage layer(pixelsSide, pixelsSide, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatio);
    layer.fill(Qt::transparent);

    const QImage picture = currentPicture();
    // Kept so that setUser can tell later whether the store has a different image.
    m_layerPictureKey = picture.cacheKey();
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Almost half the side, so the rounded rectangle comes out as a circle: 19.9 for a side of 40.
    const double radius = side / 2 - 0.1;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(shape);
    // Painted at full opacity before the picture, so a dimmed picture blends with this colour and
    // not with the board behind the widget.
    painter.fillRect(QRectF(0, 0, side, side), QColor::fromRgba(pictureBackground));
    // Without a usable picture the plain disc remains; the size check also protects the divisions
    // below.
    if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
        // Scaled to cover the square, centred.
        const double scale = std::max(side / picture.width(), side / picture.height());
        // A picture of 200 × 100 on a side of 40 is scaled by 0.4 to 80 × 40 and drawn from x =
        // -20; the circular clip cuts off both ends.
        const QSizeF size(picture.width() * scale, picture.height() * scale);
        painter.setOpacity(look.opacity);
        painter.drawImage(QRectF(QPointF((side - size.width()) / 2, (side - size.height()) / 2), size), picture);
        painter.setOpacity(1.0);
    }
    if (look.border.alpha() > 0 && m_metrics.border > 0) {
        // The frame lies inside the picture's edge.
        const double border = m_metrics.border;
        painter.setClipping(false);
        painter.setPen(QPen(look.border, border));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path is moved inwards by half the border: with a
        // side of 40 and a border of 2 the path starts at 1 and the stroke covers 0 to 2.
        painter.drawRoundedRect(QRectF(border / 2, border / 2, side - border, side - border), radius - border / 2,
                                radius - border / 2);
    }
    // The badges, in the picture's coordinates.
    painter.setClipRect(QRectF(0, 0, side, side));
    // The rectangle methods answer in widget coordinates, while the layer starts at the picture's
    // corner: a badge at x = 36 with the picture at 12 is drawn at 24.
    const QPointF origin = pictureRect().topLeft();
    const QRectF badge = statusBadgeRect().translated(-origin);
    // A corner badge gets a white disc to stand out from the picture; a centred one is drawn
    // straight onto it.
    if (look.place == BadgePlace::Corner) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(badge);
    }
    if (look.place != BadgePlace::None) {
        painter.setPen(look.iconColor);
        painter.setFont(m_iconFont);
        drawGlyphCentred(painter, plainStaticText(QString(look.icon), m_iconFont), badge);
    }
    if (m_watched) {
        const QRectF bell = bellRect().translated(-origin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(bell);
        painter.setPen(QColor::fromRgba(MaterialColors::deepOrange));
        painter.setFont(m_bellFont);
        drawGlyphCentred(painter, plainStaticText(MaterialIcon::text(MaterialIcon::notifications), m_bellFont), bell);
    }
    // Painting has to be finished before the image is copied.
    painter.end();
    // A copy: the image painted on keeps its raster paint engine (rasteriser, stroker and clip
    // buffers, some kilobytes) for as long as it lives; the copy has pixels only. Avatars that
    // look alike (one person in several teams) share one copy.
    m_layer = SharedImagePool::share(layer.copy());
    m_layerValid = true;
}

// Brings both caches up to date, then paints from them. The pixel ratio is that of the painter's
// own device, so drawing into an image uses the image's scale and not the screen's.
void AvatarWidget::draw(QPainter& painter)
{
    ensureNameLayout();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    ensurePictureLayer(ratio);
    painter.drawImage(pictureRect().topLeft(), m_layer);

    // The name: lines of one text size each, centred, from the top of the name's box.
    painter.setPen(m_user.name.isEmpty() ? QColor::fromRgba(MaterialColors::grey)
                                         : palette().color(QPalette::WindowText));
    // Must be the font the texts were prepared with, since the centring below relies on their
    // measured widths.
    painter.setFont(m_nameFont);
    const QRectF box = nameRect();
    for (qsizetype i = 0; i < m_nameText.size(); ++i) {
        // With the box's top at 40, a text size of 12 and an ascent of 9, the baselines are 49 and
        // 61. drawStaticText takes the text's top, not its baseline, so the font's own ascent is
        // subtracted again: an ascent of 15 gives 34 and 46.
        const double baseline = box.top() + i * m_metrics.text + m_nameAscent;
        const double x = box.center().x() - m_nameText[i].size().width() / 2;
        painter.drawStaticText(QPointF(x, baseline - m_nameFontAscent), m_nameText[i]);
    }
}

void AvatarWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    draw(painter);
}

// Picks the tooltip by the part under the cursor, as one widget holds several. The bell is asked
// before the badge because it lies on top.
bool AvatarWidget::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF at = help->pos();
    QString text;
    QRectF area;
    if (bellRect().contains(at)) {
        text = bellToolTip;
        area = bellRect();
    } else if (statusBadgeRect().contains(at)) {
        text = statusLook(m_user.status).toolTip;
        area = statusBadgeRect();
    } else if (nameRect().contains(at)) {
        // m_nameElided may be out of date when setUser ran after the last paint.
        ensureNameLayout();
        if (m_nameElided) {
            // The whole name, as written.
            text = PlainText::toolTip(m_user.name);
            area = nameRect();
        }
    }
    // Hides a tip left over from another part. The event is marked as ignored, so a parent widget
    // may show its own tip, yet true is returned because it has been dealt with here.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The tip disappears once the cursor leaves this area, so moving from the bell to the name
    // asks again.
    QToolTip::showText(help->globalPos(), text, this, area.toAlignedRect());
    return true;
}

// The right button reports a long press at once, without a hold. A left press stays accepted and
// goes no further, so the parent doesn't get it; other buttons take the default way.
void AvatarWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The desktop's way to the long-press actions.
        m_longPress->cancel();
        emit longPressed();
        return;
    }
    // The left button's tap and long press are the filter's.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
}

void AvatarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
}

// The keyboard counterparts of the click and of the right button. Other keys go to the base class,
// which lets them travel on to the parent.
void AvatarWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: emit clicked(); return;
    case Qt::Key_Menu: emit longPressed(); return;
    default: QWidget::keyPressEvent(event);
    }
}
