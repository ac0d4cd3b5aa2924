#pragma once

#include <QString>

#include <optional>

// Asks the team tiles to bring their work timer into line with `status`
// (1 start, 2 stop, 3 reset). With a teamHash only that team's tile acts; without, every tile.
struct TimerChangedArgs {
    int status = 0;
    std::optional<QString> teamHash;
};
