/*
 * Paints a white arc that a timer turns step by step. The show and hide events start and stop the
 * timer, so a hidden spinner causes no wake-ups, and its angle carries on from where it stopped.
 */
#include "widgets/BusySpinner.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kFrameMs = 50;
// 360 / 18 = 20 frames of 50 ms, one turn a second.
constexpr int kDegreesPerFrame = 18;
constexpr int kArcDegrees = 270;
constexpr qreal kStroke = 3;
} // namespace

BusySpinner::BusySpinner(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("busySpinner"));
    setAccessibleName(QStringLiteral("Loading"));
    setFixedSize(side, side);
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + kDegreesPerFrame) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen reaches half a stroke (1.5) beyond the box, so the inset of 3 keeps the arc from
    // being cut off.
    const QRectF box = QRectF(rect()).adjusted(kStroke, kStroke, -kStroke, -kStroke);
    // Qt's angles are in 1/16 degree, counter-clockwise; turn clockwise.
    painter.drawArc(box, -m_angle * 16, kArcDegrees * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
