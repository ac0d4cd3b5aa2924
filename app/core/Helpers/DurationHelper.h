#pragma once

#include <QString>

#include <chrono>

// The one duration formatter of the board.
class DurationHelper {
public:
    DurationHelper() = delete;

    // Formats a duration as hours, minutes and seconds. Modes:
    //   "hms"    HH:MM:SS (also every unknown mode)
    //   "hm"     HH:MM
    //   "ms"     MM:SS (minutes within the hour)
    //   "hhmm"   " Hh MMm" (hours padded with a space)
    //   "smart2" "ms" below one hour, "hm" from one hour on
    // Every division truncates toward zero; hours are never cut (100 h gives "100").
    static QString DurationFormat(std::chrono::microseconds duration, const QString& mode);
};
