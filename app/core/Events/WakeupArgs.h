#pragma once

// Tells the board's work timers that the machine slept or the clock jumped, so that they are
// rebuilt from the time log.
struct WakeupArgs { };
