#pragma once

// Appends one line to the file named by BENCHLY_TEST_RECORD: how the stand-ins of the wine
// tests tell the test what the host asked of them.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

inline void testRecord(const char* format, ...)
{
    const char* path = std::getenv("BENCHLY_TEST_RECORD");
    if (!path)
        return;
    FILE* file = std::fopen(path, "ab");
    if (!file)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}
