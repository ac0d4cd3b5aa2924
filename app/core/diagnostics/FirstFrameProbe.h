#pragma once

// For the start-up benchmark: when $BENCHLY_FIRST_FRAME_FILE names a file, the moment the board
// paints its first frame is written there once, in milliseconds since the epoch.
class FirstFrameProbe {
public:
    static void framePainted();
};
