#pragma once

#include "core/records/User.h"

#include <QChar>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QWidget>

class LongPressFilter;
class QPainter;

// One team member on the board: his picture in a circle framed in the colour of his status,
// dimmed while he is not active, a badge for the special statuses, a bell while the user
// watches him, and his name under it (plain text, cut with an ellipsis). Sizes come from
// Sizer; the widget is (box width + 4) by box height. A click emits clicked(), a press held
// for LongPressFilter::longPressMs emits longPressed() instead.
//
// The avatar has no state of its own: the team row hands it the user record at every redraw
// (setUser), and it repaints only when something it shows has changed.
class AvatarWidget : public QWidget {
    Q_OBJECT
public:
    // Seen while the picture loads and through its transparent parts.
    static constexpr QRgb pictureBackground = 0xFF7C94B6;
    // Side of the watch bell.
    static constexpr double bellSize = 22;

    static inline const QString nonameText = QStringLiteral("Noname");
    static inline const QString bellToolTip = QStringLiteral("Notify me when coworker is online");

    enum class BadgePlace {
        None,
        Corner,
        Centre
    };
    // How a status is drawn.
    struct StatusLook {
        QColor border; // transparent for none
        double opacity; // of the picture
        QChar icon; // Material Icons code point; null without a badge
        QColor iconColor;
        BadgePlace place;
        QString toolTip;
    };
    // The look of a status code; a code without a look of its own draws like 0.
    static StatusLook statusLook(benchly::StatusCode status);

    explicit AvatarWidget(const User& user = User(), QWidget* parent = nullptr);

    // Shows this user; repaints (and resizes, when the sizes changed) only when what is
    // drawn has changed, including the watch bell (Notify) and the sizes (Sizer).
    void setUser(const User& user);
    const User& user() const { return m_user; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the avatar with its top-left corner at the painter's origin (what paintEvent draws).
    void draw(QPainter& painter);

    // Where things are, in widget coordinates (tests and tooltips).
    QRectF pictureRect() const;
    QRectF statusBadgeRect() const; // empty without a status badge
    QRectF bellRect() const; // empty while not watched
    QRectF nameRect() const;
    // The name's lines as drawn (after wrapping and the ellipsis).
    QStringList nameLines() const;
    bool isWatched() const { return m_watched; }

signals:
    void clicked();
    void longPressed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The sizes of Sizer, read at every setUser.
    struct Metrics {
        double avatar = 0;
        double border = 0;
        double boxWidth = 0;
        double boxHeight = 0;
        double text = 0;
        double icon = 0;
        double centre = 0;
        int lines = 1;
        bool operator==(const Metrics&) const = default;
    };
    static Metrics currentMetrics();

    // The picture with its background, frame and badges, composed once per picture, size,
    // status and watch; a redraw copies it and draws the name.
    void ensurePictureLayer(qreal devicePixelRatio);
    // The name's lines for the current font, width and line count.
    void ensureNameLayout();
    void ensureFonts();
    QImage currentPicture() const;
    void onPictureChanged(const QString& url);
    void updateAccessibleName();

    User m_user;
    bool m_watched = false;
    Metrics m_metrics;

    QImage m_layer;
    bool m_layerValid = false;
    qint64 m_layerPictureKey = 0; // the picture the layer was composed from

    int m_fontsValid = false;
    QFont m_nameFont;
    QFont m_iconFont;
    QFont m_bellFont;
    double m_nameAscent = 0; // baseline offset inside a line of height text size
    double m_nameFontAscent = 0; // the font's own ascent, where QStaticText puts the baseline

    bool m_nameValid = false;
    bool m_nameElided = false;
    QList<QStaticText> m_nameText;
    QStringList m_nameLines;

    LongPressFilter* m_longPress;
};
