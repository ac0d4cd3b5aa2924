/*
 * Turns moments into display and log texts by converting them to local time and formatting them
 * with a fixed English locale.
 */
#include "core/time/DateText.h"

#include "core/time/LocalOffsetCache.h"

#include <QLocale>

namespace {

QString format(const QDateTime& moment, const QString& pattern)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(LocalOffsetCache::local(moment), pattern);
}

// The year as a date pattern's "y" writes it: its digits, never padded (year 999 is "999").
QString year(const QDateTime& moment) { return QString::number(LocalOffsetCache::local(moment).date().year()); }

} // namespace

QString DateText::hourMinute(const QDateTime& moment) { return format(moment, QStringLiteral("HH:mm")); }

// The year is appended apart from the pattern because "yyyy" pads to four digits: year 999 ends
// this text as "999", while rawMoment writes "0999".
QString DateText::day(const QDateTime& moment) { return format(moment, QStringLiteral("MMM d, ")) + year(moment); }

QString DateText::dayWithWeekday(const QDateTime& moment)
{
    return format(moment, QStringLiteral("MMM d, ")) + year(moment) + format(moment, QStringLiteral(", dddd"));
}

QString DateText::rawMoment(const QDateTime& moment)
{
    return format(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString DateText::isoLocal(const QDateTime& moment)
{
    // The quotes make T literal text in the pattern.
    return format(moment, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}
