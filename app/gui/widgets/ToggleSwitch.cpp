/*
 * Draws an on/off switch by hand on top of QAbstractButton, which handles clicks, keys and the
 * checked state. Painting derives everything from the current size and state, so nothing is stored
 * here.
 */
#include "gui/widgets/ToggleSwitch.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return { 40, 22 }; }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // At the hinted size of 40 x 22 the track is 34 x 12, and a corner radius of half its height,
    // 6, gives it round ends.
    const QRectF track = QRectF(rect()).adjusted(3, 5, -3, -5);
    QColor trackColour = on ? QColor(0x64, 0xff, 0xda, 0x80) : QColor(0x9e, 0x9e, 0x9e, 0x80);
    QColor thumbColour = on ? QColor(0x64, 0xff, 0xda) : QColor(0xe0, 0xe0, 0xe0);
    if (!isEnabled()) {
        trackColour.setAlpha(0x40);
        thumbColour = QColor(0x75, 0x75, 0x75);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At a height of 22 the thumb is 18 across, with 2 pixels free above and below; its left edge
    // is at 2 when off and at 40 - 18 - 2 = 20 when on.
    const double diameter = height() - 4;
    const double x = on ? width() - diameter - 2 : 2;
    painter.setBrush(thumbColour);
    painter.drawEllipse(QRectF(x, 2, diameter, diameter));
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x64, 0xff, 0xda, 0x60), 1));
        painter.setBrush(Qt::NoBrush);
        // The focus ring lies one pixel outside the thumb, within the 2 pixel margin, so it is not
        // cut off.
        painter.drawEllipse(QRectF(x, 2, diameter, diameter).adjusted(-1, -1, 1, 1));
    }
}
