/*
 * Computes one day's work, pause and pause count from its ranges, and writes them as JSON or as
 * one of two Markdown layouts. The ranges must be in place, in time order, before
 * calculateStatistics runs; the writers read the stored figures and do not recompute them.
 */
#include "core/models/TimeStatDay.h"

#include "core/time/DateText.h"
#include "core/Helpers/DurationHelper.h"

#include <chrono>

namespace {

QString hms(std::chrono::milliseconds duration)
{
    return DurationHelper::DurationFormat(duration, QStringLiteral("hms"));
}

} // namespace

void TimeStatDay::calculateStatistics()
{
    if (ranges.empty())
        return;
    work = std::chrono::milliseconds::zero();
    pause = std::chrono::milliseconds::zero();
    pauseCount = static_cast<qint64>(ranges.size()) - 1;
    // Unlike the sums above, a start or finish already set is kept, so a repeated call does not
    // move it.
    if (!workStart)
        workStart = ranges.front().start;
    if (!workFinish)
        workFinish = ranges.back().end;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        work += ranges[i].diff();
        // A pause is the gap between neighbouring ranges: 09:00 to 10:00 and 10:30 to 12:00 give 2
        // h 30 min of work and one pause of 30 min. A missing end becomes an invalid moment, for
        // which diff() gives zero.
        if (i + 1 < ranges.size())
            pause += TimeRange(ranges[i].end.value_or(QDateTime()), ranges[i + 1].start).diff();
    }
}

nlohmann::ordered_json TimeStatDay::toJson() const
{
    using std::chrono::duration_cast;
    using std::chrono::minutes;
    nlohmann::ordered_json json;
    json["date"] = DateText::isoLocal(date).toStdString();
    // Whole minutes, cut toward zero: 90 min 59 s is written as 90.
    json["work"] = duration_cast<minutes>(work).count();
    json["pause"] = duration_cast<minutes>(pause).count();
    json["pauseCount"] = pauseCount;
    return json;
}

QString TimeStatDay::toMarkDown(int layout) const { return layout == 1 ? toMarkDown_v1() : toMarkDown_v2(); }

QString TimeStatDay::toMarkDown_v1() const
{
    QString text = QStringLiteral("## \U0001F5D3 **") + DateText::day(date) + QStringLiteral("** ")
        + QStringLiteral("   \u23F3 **") + hms(work) + QStringLiteral("** ") + QStringLiteral("   \U0001F522 **")
        + QString::number(pauseCount) + QStringLiteral("** ") + QStringLiteral("   \n");
    for (const TimeRange& range : ranges)
        text += range.toString();
    text += QStringLiteral("&nbsp;\n");
    return text;
}

QString TimeStatDay::toMarkDown_v2() const
{
    QString text = QStringLiteral("# Date ") + DateText::dayWithWeekday(date) + u'\n' + QStringLiteral("##  Work: ")
        + hms(work) + QStringLiteral("   Pause: ") + hms(pause) + QStringLiteral("   Pause count: ")
        + QString::number(pauseCount) + u'\n';
    for (const TimeRange& range : ranges)
        text += range.toString() + u'\n';
    text += QStringLiteral("&nbsp;\n");
    return text;
}
