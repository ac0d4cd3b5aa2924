#pragma once

#include <QString>

// Stack traces for crash reports. Every throw in the application records the stack at the
// throw site (see ThrowHook.cpp), keyed by the thrown object, so that the report shows where
// an error arose rather than where it was caught.
class StackTrace {
public:
    // The stack of the caller, innermost frame first, without this function's own frame
    // and `skip` more.
    static QString current(int skip = 0);

    // Records the current stack for the exception object about to be thrown, from the frame
    // that returns to `throwSite` (the throw hook's return address) outwards.
    static void recordThrow(const void* exceptionObject, const void* throwSite) noexcept;
    // The stack recorded when `exceptionObject` was thrown on this thread, or "" when that
    // throw was not seen (thrown by code outside the application).
    static QString forException(const void* exceptionObject);

    // Demangles a C++ symbol or type name; answers the input when it is not mangled.
    static QString demangle(const char* name);
};
