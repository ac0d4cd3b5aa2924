#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bserver {

// The "X-User-Hash" credential: 30 to 100 printable ASCII characters.
bool isWellFormedIdentity(std::string_view identity);

// Lower-case hexadecimal SHA-256 of the text; the only form in which identities are stored.
std::string sha256Hex(std::string_view text);

// A random text of letters and digits from the operating system's CSPRNG (no modulo bias).
std::string randomToken(std::size_t length);

} // namespace bserver
