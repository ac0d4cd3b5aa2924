#include "Helpers/LocalDay.h"

#include <QTimeZone>

QDateTime LocalDay::startOf(const QDateTime& moment)
{
    return startOf(moment.toLocalTime().date());
}

QDateTime LocalDay::startOf(QDate date)
{
    // startOfDay() finds the first valid moment when midnight itself is skipped.
    return date.startOfDay(Qt::LocalTime);
}

QDateTime LocalDay::lastSecondOf(const QDateTime& moment)
{
    return QDateTime(moment.toLocalTime().date(), QTime(23, 59, 59), Qt::LocalTime);
}

QDateTime LocalDay::startOfNext(const QDateTime& moment)
{
    return startOf(moment.toLocalTime().date().addDays(1));
}
