#include "gui/widgets/BusyButton.h"

#include "gui/widgets/ProgressRing.h"

#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

BusyButton::BusyButton(const QString& text, const QIcon& icon, QWidget* parent)
    : QPushButton(icon, text, parent)
    , m_idleIcon(icon)
    , m_ring(new ProgressRing(this))
{
    setIconSize(m_ring->size());
    QPixmap blank(m_ring->size());
    blank.fill(Qt::transparent);
    // Keeps the icon's room (and the text's place) while the ring stands in for it.
    m_blankIcon = QIcon(blank);
    m_ring->hide();
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setIcon(busy ? m_blankIcon : m_idleIcon);
    placeRing();
    m_ring->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeRing();
}

void BusyButton::placeRing()
{
    // The style centres icon and text together in the contents.
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int together = iconSize().width() + 4 + textWidth;
    const int x = contents.center().x() - together / 2;
    m_ring->move(qMax(contents.left(), x), contents.center().y() - m_ring->height() / 2 + 1);
}
