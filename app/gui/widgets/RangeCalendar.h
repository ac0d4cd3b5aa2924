#pragma once

#include <QCalendarWidget>
#include <QDate>

#include <optional>

// A calendar that selects a range of days: the first click chooses the first day, the second the
// last (a day before the first swaps them), a third starts again. Days 3, 6, 12, 15, 21, 24 and 30
// carry a small dot under their number, white inside the range and grey outside it.
class RangeCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    explicit RangeCalendar(QWidget* parent = nullptr);

    void setRange(QDate first, std::optional<QDate> last);
    QDate first() const { return m_first; }
    std::optional<QDate> last() const { return m_last; }
    bool isInRange(QDate date) const;

    // Whether the day of the month carries a dot: divisible by 3 but not by 9.
    static bool hasDot(QDate date);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    void choose(QDate date);

    QDate m_first;
    std::optional<QDate> m_last;
};
