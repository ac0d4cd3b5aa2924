#pragma once

#include <string>
#include <vector>

namespace host {

// One UTF-16 argument as UTF-8; an argument holding invalid UTF-16 (an unpaired surrogate)
// becomes an empty string.
std::string utf8FromUtf16(const std::wstring& text);

// The process's command line split by the Windows rules, without the program itself, each
// argument as UTF-8, in order. Empty when the command line cannot be split.
std::vector<std::string> entryArguments();

} // namespace host
