#pragma once

#include "protocol/StatusCode.h"

#include <QString>

#include <optional>

// Asks the board's work timers to come into line with `status` (1 start, 2 stop, 3 reset;
// other codes ask nothing). With a teamHash only that team's timer acts; without, every timer.
struct TimerChangedArgs {
    benchly::StatusCode status = benchly::StatusCode::None;
    std::optional<QString> teamHash;
};
