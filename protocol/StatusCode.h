#pragma once
// The status of a user in a team: one integer on the wire, in the settings store and in the
// time log. The board and the server both compile this header, so a code has one name.

#include <cstdint>

namespace benchly {

enum class StatusCode : std::int32_t {
    None = 0, // empty placeholder entry, or a member reported without status
    Working = 1, // the work timer runs
    Pause = 2, // the work timer is stopped, the pause stopwatch runs
    Off = 3, // the work timer was reset: work finished
    Overtime = 10, // set by the server only
    Busy = 11,
    Vacation = 30,
    Sick = 31,
    NoConnection = 32, // set by the server only
};

constexpr int toInt(StatusCode code) { return static_cast<int>(code); }

// Whether a wire value is one of the codes above.
constexpr bool isKnownStatus(int value)
{
    switch (static_cast<StatusCode>(value)) {
    case StatusCode::None:
    case StatusCode::Working:
    case StatusCode::Pause:
    case StatusCode::Off:
    case StatusCode::Overtime:
    case StatusCode::Busy:
    case StatusCode::Vacation:
    case StatusCode::Sick:
    case StatusCode::NoConnection: return true;
    }
    return false;
}

// "Online": working, very busy or working overtime.
constexpr bool isOnlineStatus(int value)
{
    return value == toInt(StatusCode::Working) || value == toInt(StatusCode::Busy)
        || value == toInt(StatusCode::Overtime);
}

// The codes a work timer produces and the time log records: start, stop and reset.
constexpr bool isTimerStatus(int value)
{
    return value == toInt(StatusCode::Working) || value == toInt(StatusCode::Pause) || value == toInt(StatusCode::Off);
}

} // namespace benchly
