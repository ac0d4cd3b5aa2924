/*
 * Measures one work period and renders it as a bold Markdown duration followed by its two clock
 * times.
 */
#include "core/models/TimeRange.h"

#include "core/time/DateText.h"
#include "core/Helpers/DurationHelper.h"

std::chrono::milliseconds TimeRange::diff() const
{
    // TimeStatDay relies on this zero: it passes an invalid start for the pause after a range
    // without an end.
    if (!start.isValid() || !end || !end->isValid())
        return std::chrono::milliseconds::zero();
    return std::chrono::milliseconds(start.msecsTo(*end));
}

QString TimeRange::toString() const
{
    const QString empty = QStringLiteral("empty");
    return QLatin1String(" **[") + DurationHelper::DurationFormat(diff(), QStringLiteral("hms")) + QLatin1String("]** ")
        + (start.isValid() ? DateText::hourMinute(start) : empty) + QLatin1String(" - ")
        + (end && end->isValid() ? DateText::hourMinute(*end) : empty) + QLatin1String("   ");
}
