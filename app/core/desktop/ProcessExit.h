#pragma once

#include <functional>

// How the board ends its own process (after "Delete local data", for one): the application
// object's event loop ends with the code. Tests put a recorder in its place.
class ProcessExit {
public:
    ProcessExit() = delete;

    static void exit(int code);
    // Replaces the ending (tests); an empty function restores it.
    static void setHook(std::function<void(int)> hook);
};
