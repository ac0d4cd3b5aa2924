#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// One period of work, from a start to the following stop or reset (local moments).
class TimeRange {
public:
    TimeRange() = default;
    explicit TimeRange(QDateTime start, std::optional<QDateTime> end = std::nullopt)
        : start(std::move(start))
        , end(std::move(end))
    { }

    QDateTime start; // invalid when absent
    std::optional<QDateTime> end; // absent while the period still runs

    // end minus start; zero when either is absent, negative when the clock went back.
    std::chrono::milliseconds diff() const;

    // " **[HH:MM:SS]** HH:mm - HH:mm   " ("empty" for an absent end).
    QString toString() const;
};
