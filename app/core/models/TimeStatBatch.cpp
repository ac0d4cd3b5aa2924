/*
 * Groups work ranges by day and condenses the days into totals, means, trimmed means and medians.
 * The days are first filled through dayFor; calculateStatistics then has each day compute its own
 * figures, collects them into one list per figure and summarises each list. toMarkDown and toJson
 * just read the results, so they come after it.
 */
#include "core/models/TimeStatBatch.h"

#include "core/time/DateText.h"
#include "core/time/LocalOffsetCache.h"

#include <algorithm>
#include <numeric>

namespace {

using std::chrono::milliseconds;

qint64 timeOfDayMs(const QDateTime& moment)
{
    // Seconds are dropped: 09:15:42 gives 9 * 3,600,000 + 15 * 60,000 = 33,300,000 ms.
    const QTime time = LocalOffsetCache::local(moment).time();
    return time.hour() * 3'600'000LL + time.minute() * 60'000LL;
}

qint64 sum(const std::vector<qint64>& values, std::size_t first, std::size_t last)
{
    return std::accumulate(values.begin() + static_cast<std::ptrdiff_t>(first),
                           values.begin() + static_cast<std::ptrdiff_t>(last), qint64(0));
}

} // namespace

// Mean, trimmed mean and median of one daily figure, as the figure's own type.
template <class Figure>
void TimeStatBatch::summarise(std::vector<qint64>& values, Figure& average, Figure& truncated, Figure& median)
{
    // The trimmed mean and the median sort the list in place, so afterwards its positions no
    // longer match those in statByDay.
    average = Figure(_calculateAverage(values));
    truncated = Figure(_calculateTruncatedAverage(values));
    median = Figure(_calculateMedian(values));
}

TimeStatDay& TimeStatBatch::dayFor(const QDateTime& date)
{
    const qint64 key = date.toMSecsSinceEpoch();
    // Pieces mostly arrive day after day, so the last day is tried before the index. Add days
    // through this method, or the index will not know them. The returned reference is good until
    // another day is added, which may move the vector's elements.
    if (!statByDay.empty() && statByDay.back().date.toMSecsSinceEpoch() == key)
        return statByDay.back();
    const auto found = m_dayIndex.constFind(key);
    if (found != m_dayIndex.constEnd())
        return statByDay[*found];
    m_dayIndex.insert(key, statByDay.size());
    return statByDay.emplace_back(date);
}

void TimeStatBatch::calculateStatistics()
{
    if (statByDay.empty())
        return;
    // These two are counted up, so they restart at 0 to keep a second call from doubling them. A
    // weekend day counts in both.
    totalWorkDays = 0;
    totalWorkDaysOff = 0;
    std::vector<qint64> works, pauses, pauseCounts, starts, finishes;
    for (TimeStatDay& day : statByDay) {
        day.calculateStatistics();
        works.push_back(day.work.count());
        pauses.push_back(day.pause.count());
        pauseCounts.push_back(day.pauseCount);
        ++totalWorkDays;
        const int weekday = LocalOffsetCache::local(day.date).date().dayOfWeek();
        if (weekday == Qt::Saturday || weekday == Qt::Sunday)
            ++totalWorkDaysOff;
        // A day without a start or finish is left out of that list, so these means may cover fewer
        // days than totalWorkDays.
        if (day.workStart)
            starts.push_back(timeOfDayMs(*day.workStart));
        if (day.workFinish)
            finishes.push_back(timeOfDayMs(*day.workFinish));
    }
    totalWork = milliseconds(sum(works, 0, works.size()));
    totalPause = milliseconds(sum(pauses, 0, pauses.size()));

    summarise(works, averageWork, averageTruncatedWork, medianWork);
    summarise(pauses, averagePause, averageTruncatedPause, medianPause);
    summarise(pauseCounts, averagePauseCount, averageTruncatedPauseCount, medianPauseCount);
    summarise(starts, averageWorkStart, averageTruncatedWorkStart, medianWorkStart);
    summarise(finishes, averageWorkFinish, averageTruncatedWorkFinish, medianWorkFinish);
}

QString TimeStatBatch::toMarkDown(int layout) const
{
    QString text;
    for (const TimeStatDay& day : statByDay)
        text += day.toMarkDown(layout);
    return text;
}

nlohmann::ordered_json TimeStatBatch::toJson() const
{
    nlohmann::ordered_json json;
    json["averageWork"] = averageWork.count();
    json["medianWork"] = medianWork.count();
    json["totalWork"] = totalWork.count();
    json["totalPause"] = totalPause.count();
    json["averagePause"] = averagePause.count();
    json["medianPause"] = medianPause.count();
    json["averagePauseCount"] = averagePauseCount;
    json["medianPauseCount"] = medianPauseCount;
    json["averageWorkStart"] = averageWorkStart.count();
    json["averageWorkFinish"] = averageWorkFinish.count();
    nlohmann::ordered_json days = nlohmann::ordered_json::object();
    for (const TimeStatDay& day : statByDay)
        days[DateText::isoLocal(day.date).toStdString()] = day.toJson();
    json["statByDay"] = std::move(days);
    return json;
}

qint64 TimeStatBatch::_calculateAverage(std::vector<qint64>& values)
{
    if (values.empty())
        return 0;
    return sum(values, 0, values.size()) / static_cast<qint64>(values.size());
}

qint64 TimeStatBatch::_calculateMedian(std::vector<qint64>& values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0;
    std::sort(values.begin(), values.end());
    if (n % 2 == 1)
        return values[n / 2];
    // For an even count, the mean of the two middle values: 2, 4, 6 and 10 give (4 + 6) / 2 = 5.
    return (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 TimeStatBatch::_calculateTruncatedAverage(std::vector<qint64>& values)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0;
    std::sort(values.begin(), values.end());
    // n * 0.1 rounded half away from zero; (n + 5) / 10 is the same for every n >= 0.
    const std::size_t k = (n + 5) / 10;
    // The divisor stays above 0: up to 4 values k is 0, and 5 values leave 3. For 1, 2, 3, 4, 100,
    // k is 1 and the result is (2 + 3 + 4) / 3 = 3.
    return sum(values, k, n - k) / static_cast<qint64>(n - 2 * k);
}
