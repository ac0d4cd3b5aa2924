/*
 * Splits a microsecond count into hours, minutes and seconds, then joins the fields the mode asks
 * for.
 */
#include "core/Helpers/DurationHelper.h"

namespace {

QString padded(qint64 value, QChar fill) { return QString::number(value).rightJustified(2, fill); }

} // namespace

QString DurationHelper::DurationFormat(std::chrono::microseconds duration, const QString& mode)
{
    const qint64 us = duration.count();
    // 3725 s is 62 whole minutes and 1 hour, which leaves 62 - 60 = 2 minutes and 3725 - 3720 = 5
    // seconds: "01:02:05", or "02:05" in mode "ms".
    const qint64 totalMinutes = us / 60'000'000;
    const qint64 hours = us / 3'600'000'000;
    const qint64 minutes = totalMinutes - 60 * hours;
    const qint64 seconds = us / 1'000'000 - 60 * totalMinutes;

    QString effective = mode;
    // Exactly one hour already counts as "hm" and gives "01:00".
    if (effective == QLatin1String("smart2"))
        effective = us < 3'600'000'000 ? QStringLiteral("ms") : QStringLiteral("hm");

    const QString h = padded(hours, u'0');
    const QString m = padded(minutes, u'0');
    const QString s = padded(seconds, u'0');
    if (effective == QLatin1String("ms"))
        return m + u':' + s;
    if (effective == QLatin1String("hm"))
        return h + u':' + m;
    if (effective == QLatin1String("hhmm"))
        return padded(hours, u' ') + QLatin1String("h ") + m + u'm';
    return h + u':' + m + u':' + s;
}
