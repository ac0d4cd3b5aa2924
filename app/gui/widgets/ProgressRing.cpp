/*
 * Draws a three-quarter arc and turns it by a timer that runs only between the show and hide
 * events.
 */
#include "gui/widgets/ProgressRing.h"

#include <QPainter>
#include <QTimerEvent>

ProgressRing::ProgressRing(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("progressRing"));
    setAccessibleName(QStringLiteral("Working"));
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, 2.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Angles are in sixteenths of a degree and grow counterclockwise, so the minus sign turns the
    // ring clockwise.
    painter.drawArc(area, -m_angle * 16, 270 * 16);
}

void ProgressRing::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    // 24 steps of 40 ms make one turn in 960 ms.
    m_angle = (m_angle + 15) % 360;
    update();
}

void ProgressRing::showEvent(QShowEvent*)
{
    if (!m_timer)
        m_timer = startTimer(40);
}

void ProgressRing::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}
