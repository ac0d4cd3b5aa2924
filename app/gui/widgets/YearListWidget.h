#pragma once

#include <QListWidget>

// The list of years beside the range calendar: each year's number, the current year with a small
// red-accent circle to its right. Choosing a year emits it.
class YearListWidget : public QListWidget {
    Q_OBJECT
public:
    YearListWidget(int firstYear, int lastYear, int currentYear, QWidget* parent = nullptr);

    int currentYear() const { return m_currentYear; }
    // Whether the row of `year` carries the circle.
    bool isMarked(int year) const { return year == m_currentYear; }

signals:
    void yearChosen(int year);

private:
    int m_currentYear;
};
