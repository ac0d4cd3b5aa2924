/*
 * Scrolls its content sideways without visible scroll bars and fades each edge behind which more
 * of it lies. The hidden horizontal bar holds the scroll state: wheel turns are passed to it, and
 * its signals drive updateFades. A resize calls updateFades too, because the fades' geometry
 * follows the area's size.
 */
#include "gui/widgets/AvatarScrollArea.h"

#include "gui/widgets/EdgeFade.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

AvatarScrollArea::AvatarScrollArea(QWidget* parent)
    : QScrollArea(parent)
    , m_fadeLeft(new EdgeFade(EdgeFade::Edge::Left, this))
    , m_fadeRight(new EdgeFade(EdgeFade::Edge::Right, this))
{
    setObjectName(QStringLiteral("avatarScroll"));
    m_fadeLeft->setObjectName(QStringLiteral("avatarFadeLeft"));
    m_fadeRight->setObjectName(QStringLiteral("avatarFadeRight"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &AvatarScrollArea::updateFades);
    // The range can change while the value stays at 0, for example when the content grows; without
    // this signal the right fade would keep its old state.
    connect(bar, &QScrollBar::rangeChanged, this, &AvatarScrollArea::updateFades);
    updateFades();
}

void AvatarScrollArea::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = horizontalScrollBar();
    const QPoint angle = event->angleDelta();
    if (bar->maximum() <= bar->minimum()) {
        // Nothing to scroll: the wheel is the board's.
        event->ignore();
        return;
    }
    // Only a mostly vertical turn is redirected: a delta of (0, 120) goes to the bar, while (120,
    // 30) and a tie go to the base class.
    if (std::abs(angle.y()) > std::abs(angle.x())) {
        // An ordinary mouse wheel: the horizontal bar scrolls by it as it would by its own.
        QWheelEvent sideways(event->position(), event->globalPosition(), event->pixelDelta(), QPoint(0, angle.y()),
                             event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                             event->pointingDevice());
        QCoreApplication::sendEvent(bar, &sideways);
        event->setAccepted(sideways.isAccepted());
        return;
    }
    QScrollArea::wheelEvent(event);
}

void AvatarScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateFades();
}

void AvatarScrollArea::updateFades()
{
    const QRect area = contentsRect();
    // Half the width is the limit, so the two fades never overlap: an area 30 wide gets fades of
    // 15, not 24.
    const int width = std::min(fadeWidth, area.width() / 2);
    m_fadeLeft->setGeometry(area.left(), area.top(), width, area.height());
    // QRect::right() is the last pixel inside, hence the + 1: an area from 0, 200 wide, puts the
    // fade at 176.
    m_fadeRight->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    const QScrollBar* bar = horizontalScrollBar();
    m_fadeLeft->setVisible(bar->value() > bar->minimum());
    m_fadeRight->setVisible(bar->value() < bar->maximum());
    m_fadeLeft->raise();
    m_fadeRight->raise();
}
