/*
 * Paints a horizontal gradient from the window colour at the outer edge to full transparency at
 * the inner one.
 */
#include "widgets/EdgeFade.h"

#include <QLinearGradient>
#include <QPainter>

EdgeFade::EdgeFade(Edge edge, QWidget* parent)
    : QWidget(parent)
    , m_edge(edge)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void EdgeFade::paintEvent(QPaintEvent* /*event*/)
{
    const QColor background = palette().color(QPalette::Window);
    // Same colour with alpha 0, so only the opacity changes across the strip.
    QColor clear = background;
    clear.setAlpha(0);
    const bool left = m_edge == Edge::Left;
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, left ? background : clear);
    gradient.setColorAt(1, left ? clear : background);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}
