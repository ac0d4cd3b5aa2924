#pragma once

#include "storage/Utf8.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace bserver {

// Request bodies larger than this are refused.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

// Number of Unicode characters of valid UTF-8 text.
std::size_t characterCount(std::string_view utf8);

// Parses a request body as JSON; throws ApiError 400 for invalid UTF-8, malformed JSON or
// a body over kMaxBodyBytes. An empty body reads as null.
nlohmann::json parseBody(std::string_view body);
// As parseBody, and the result must be an object.
nlohmann::json parseObjectBody(std::string_view body);
// The text under key; throws ApiError 400 when it is missing, not a text, longer than
// maxCharacters characters, or holds a control character (U+0000 to U+001F, U+007F) while
// allowControl is false: names and ids are shown to other users as one line of plain text.
std::string textField(const nlohmann::json& object, const char* key, std::size_t maxCharacters,
                      bool allowControl = false);
// The integer under key; throws ApiError 400 when it is missing or not an integer.
long long integerField(const nlohmann::json& object, const char* key);

} // namespace bserver
