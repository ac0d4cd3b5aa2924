#pragma once

#include <string_view>

namespace bserver {

// Why PostgreSQL text cannot hold `text` (U+0000, or bytes that are not UTF-8), as the message
// of a refusal; null when it can.
const char* postgresTextRefusal(std::string_view text);

} // namespace bserver
