/*
 * Splits the process's UTF-16 command line and converts each argument to UTF-8, measuring first
 * and then filling a string of that size.
 */
#include "CommandLine.h"

#include <windows.h>

#include <shellapi.h>

namespace host {

std::string utf8FromUtf16(const std::wstring& text)
{
    if (text.empty())
        return {};
    // With an explicit input length no terminator is counted, so "é" measures 2 bytes, exactly the
    // string's size.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string converted(size_t(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), converted.data(), length,
                            nullptr, nullptr)
        != length)
        return {};
    return converted;
}

std::vector<std::string> entryArguments()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> converted;
    // A failed conversion still appends an empty string, so later arguments keep their positions.
    for (int i = 1; i < count; ++i)
        converted.push_back(utf8FromUtf16(arguments[i]));
    LocalFree(arguments);
    return converted;
}

} // namespace host
