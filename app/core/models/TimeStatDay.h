#pragma once

#include "core/models/TimeRange.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <vector>

// The work of one local calendar day.
class TimeStatDay {
public:
    TimeStatDay() = default;
    explicit TimeStatDay(QDateTime date)
        : date(std::move(date))
    { }

    QDateTime date; // 00:00:00 local of the day
    std::chrono::milliseconds work { 0 };
    std::chrono::milliseconds pause { 0 };
    qint64 pauseCount = 0;
    std::optional<QDateTime> workStart;
    std::optional<QDateTime> workFinish;
    std::vector<TimeRange> ranges; // in log order

    // Fills work, pause, pauseCount, workStart and workFinish from ranges; nothing when empty.
    void calculateStatistics();

    // {"date", "work", "pause", "pauseCount"}; durations in whole minutes.
    nlohmann::ordered_json toJson() const;

    // Layout 1 gives toMarkDown_v1, every other value toMarkDown_v2.
    QString toMarkDown(int layout) const;
    QString toMarkDown_v1() const;
    QString toMarkDown_v2() const;
};
