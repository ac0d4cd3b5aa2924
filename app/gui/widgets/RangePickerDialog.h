#pragma once

#include <QDate>
#include <QDialog>

#include <qcoro/qcorotask.h>

#include <optional>

class RangeCalendar;
class YearListWidget;

// The period picker of the statistics page: the range calendar and the list of years in a dialog
// with rounded corners (radius 15), "Cancel" and "OK".
class RangePickerDialog : public QDialog {
    Q_OBJECT
public:
    struct Range {
        QDate first;
        std::optional<QDate> last; // absent when only the first day was chosen
        bool operator==(const Range&) const = default;
    };

    RangePickerDialog(QDate first, QDate last, QDate today, QWidget* parent = nullptr);

    Range range() const;
    RangeCalendar* calendar() const { return m_calendar; }
    YearListWidget* years() const { return m_years; }

    // The confirmed range, or nothing when cancelled.
    static QCoro::Task<std::optional<Range>> pick(QWidget* parent, QDate first, QDate last, QDate today);

    // Test hook: the next pick() shows nothing and answers `answer` at once (nothing = cancelled).
    static void setNextAnswer(std::optional<Range> answer);
    // The range the last pick() started with.
    static Range lastInitial();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RangeCalendar* m_calendar;
    YearListWidget* m_years;
};
