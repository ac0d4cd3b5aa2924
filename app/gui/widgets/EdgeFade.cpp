/*
 * Paints a horizontal gradient from the colour behind the widget to full transparency, with the
 * opaque end at the chosen edge. The colour is looked up again on each paint, so a changed palette
 * shows at the next one.
 */
#include "gui/widgets/EdgeFade.h"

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

QColor EdgeFade::backgroundColor() const
{
    // The nearest widget below that paints its background; a window always does.
    for (const QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (widget->autoFillBackground() || widget->isWindow())
            return widget->palette().color(widget->backgroundRole());
    }
    // Reached only without a parent, since a parent chain ends in a window.
    return palette().color(QPalette::Window);
}

void EdgeFade::paintEvent(QPaintEvent* /*event*/)
{
    const QColor background = backgroundColor();
    // Same colour with zero alpha, so only the opacity changes across the strip.
    QColor clear = background;
    clear.setAlpha(0);
    const bool left = m_edge == Edge::Left;
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, left ? background : clear);
    gradient.setColorAt(1, left ? clear : background);
    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}
