#pragma once

// Tells the team tiles that the machine slept or the clock jumped, so that they
// rebuild their timers from the time log.
struct WakeupArgs {
};
