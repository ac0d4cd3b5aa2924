/*
 * Keeps a range of its own beside the calendar's single selected date. Clicks go through choose()
 * to setRange(), which orders the two days and repaints, and paintCell() draws each day from
 * isInRange() and hasDot().
 */
#include "gui/widgets/RangeCalendar.h"

#include <QPainter>

namespace {

const QColor kRangeColour(0x26, 0xa6, 0x9a); // teal
const QColor kDotSelected(Qt::white);
const QColor kDotOther(0x9e, 0x9e, 0x9e);

} // namespace

RangeCalendar::RangeCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("rangeCalendar"));
    setAccessibleName(QStringLiteral("Period"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setFirstDayOfWeek(Qt::Monday);
    setGridVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(this, &QCalendarWidget::clicked, this, &RangeCalendar::choose);
}

void RangeCalendar::setRange(QDate first, std::optional<QDate> last)
{
    m_first = first;
    m_last = last;
    // Choosing the 20th and then the 12th stores 12 to 20, so isInRange() can rely on the order.
    if (m_last && *m_last < m_first)
        std::swap(m_first, *m_last);
    setSelectedDate(m_first);
    // The range can cover many cells besides the selected date, so all of them are repainted.
    updateCells();
}

bool RangeCalendar::isInRange(QDate date) const
{
    if (!m_first.isValid())
        return false;
    return m_last ? date >= m_first && date <= *m_last : date == m_first;
}

// Days 9, 18 and 27 pass the first test and fail the second.
bool RangeCalendar::hasDot(QDate date) { return date.day() % 3 == 0 && date.day() % 9 != 0; }

void RangeCalendar::choose(QDate date)
{
    // An absent last day means a range is half chosen. Clicking the same day twice gives a range
    // of one day.
    if (!m_first.isValid() || m_last)
        setRange(date, std::nullopt);
    else
        setRange(m_first, date);
}

void RangeCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const bool selected = isInRange(date);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(kRangeColour);
        painter->drawRoundedRect(QRectF(rect).adjusted(1, 2, -1, -2), 6, 6);
    }
    // Comparing the month alone is enough: the grid shows a few weeks, never the same month of
    // another year.
    const bool inMonth = date.month() == monthShown();
    painter->setPen(selected      ? QColor(Qt::white)
                        : inMonth ? palette().color(QPalette::Text)
                                  : QColor(0x75, 0x75, 0x75));
    // The box is 6 shorter at the bottom, which lifts the centred number by 3 and leaves room for
    // the dot.
    painter->drawText(rect.adjusted(0, 0, 0, -6), Qt::AlignCenter, QString::number(date.day()));
    if (hasDot(date)) {
        const QRectF dot(rect.center().x() - 2, rect.bottom() - 9, 4, 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? kDotSelected : kDotOther);
        painter->drawRoundedRect(dot, 1.5, 1.5);
    }
    painter->restore();
}
