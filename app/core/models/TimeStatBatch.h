#pragma once

#include "core/models/TimeStatDay.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

// The statistics of one period: its working days and the figures over them.
class TimeStatBatch {
public:
    // The days that have work, one per date, in order of first appearance.
    std::vector<TimeStatDay> statByDay;

    std::chrono::milliseconds totalWork { 0 };
    std::chrono::milliseconds totalPause { 0 };
    std::chrono::milliseconds averageWork { 0 };
    std::chrono::milliseconds medianWork { 0 };
    std::chrono::milliseconds averageTruncatedWork { 0 };
    std::chrono::milliseconds averagePause { 0 };
    std::chrono::milliseconds medianPause { 0 };
    std::chrono::milliseconds averageTruncatedPause { 0 };
    qint64 averagePauseCount = 0;
    qint64 medianPauseCount = 0;
    qint64 averageTruncatedPauseCount = 0;
    // Times of day, as durations since midnight.
    std::chrono::milliseconds averageWorkStart { 0 };
    std::chrono::milliseconds medianWorkStart { 0 };
    std::chrono::milliseconds averageTruncatedWorkStart { 0 };
    std::chrono::milliseconds averageWorkFinish { 0 };
    std::chrono::milliseconds medianWorkFinish { 0 };
    std::chrono::milliseconds averageTruncatedWorkFinish { 0 };
    qint64 totalWorkDays = 0;
    qint64 totalWorkDaysOff = 0; // worked Saturdays and Sundays

    // The day keyed by `date` (00:00:00 local), added at the end when it is new.
    TimeStatDay& dayFor(const QDateTime& date);

    // Fills every figure from statByDay; nothing when there are no days.
    void calculateStatistics();

    // The days' Markdown texts in order, nothing between them.
    QString toMarkDown(int layout) const;

    nlohmann::ordered_json toJson() const;

    // The list functions; they may reorder the list. Every result is truncated toward zero.
    static qint64 _calculateAverage(std::vector<qint64>& values);
    static qint64 _calculateMedian(std::vector<qint64>& values);
    // Mean without the k lowest and k highest values, k = n / 10 rounded half up.
    static qint64 _calculateTruncatedAverage(std::vector<qint64>& values);

private:
    template <class Figure>
    static void summarise(std::vector<qint64>& values, Figure& average, Figure& truncated, Figure& median);

    QHash<qint64, std::size_t> m_dayIndex; // day start (ms since epoch) -> position in statByDay
};
