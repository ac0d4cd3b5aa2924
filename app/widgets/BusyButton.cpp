/*
 * Swaps a button's icon for a turning arc while work runs. setBusy starts and stops a timer, each
 * tick of which has drawFrame paint a new pixmap, set it as the icon and advance the angle. Going
 * idle puts the first icon back.
 */
#include "widgets/BusyButton.h"

#include <QPainter>
#include <QPixmap>

BusyButton::BusyButton(const QString& text, const QIcon& icon, QWidget* parent)
    : QPushButton(icon, text, parent)
    , m_idleIcon(icon)
{
    setIconSize(QSize(spinnerSize, spinnerSize));
    m_frames.setInterval(40);
    connect(&m_frames, &QTimer::timeout, this, &BusyButton::drawFrame);
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        m_angle = 0;
        drawFrame();
        m_frames.start();
    } else {
        m_frames.stop();
        setIcon(m_idleIcon);
    }
}

void BusyButton::drawFrame()
{
    const qreal ratio = devicePixelRatioF();
    // Allocated in device pixels, drawn in logical ones: at ratio 2 this is 48 x 48.
    QPixmap frame(QSize(spinnerSize, spinnerSize) * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Active, QPalette::ButtonText), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A three-quarter arc that turns a little every frame (angles in 1/16 degree).
    painter.drawArc(QRectF(3, 3, spinnerSize - 6, spinnerSize - 6), -m_angle * 16, 270 * 16);
    painter.end();
    setIcon(QIcon(frame));
    // 30 degrees every 40 ms makes a full turn in 480 ms.
    m_angle = (m_angle + 30) % 360;
}
