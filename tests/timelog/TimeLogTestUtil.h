#pragma once

#include "core/models/MemoryTimeLogBox.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <vector>
#include <utility>

// A local moment from "yyyy-MM-dd HH:mm[:ss[.zzz]]".
QDateTime at(const QString& text);

// A log held in memory from (status, moment text) pairs.
MemoryTimeLogBox memoryLog(const std::vector<std::pair<int, const char*>>& entries);

inline std::chrono::milliseconds hms(int h, int m = 0, int s = 0)
{
    return std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
}

// The log as (status, "yyyy-MM-dd HH:mm:ss.zzz") pairs, for comparing with expectations.
std::vector<std::pair<int, QString>> describe(const TimeLogBox& log);
std::vector<std::pair<int, QString>> describe(const std::vector<std::pair<int, const char*>>& entries);
