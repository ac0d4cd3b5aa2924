/*
 * Turns a raw request body into a JSON value and reads typed fields from it. Each check that fails
 * throws ApiError 400 with its own message, so callers get either a usable value or an exception.
 * parseObjectBody builds on parseBody, and the field readers expect the object it returns.
 */
#include "http/JsonInput.h"

#include "http/ApiError.h"

#include <climits>

namespace bserver {

std::size_t characterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes have the form 10xxxxxx, so just the first byte of each character
        // counts: "é" (c3 a9) gives 1.
        if ((c & 0xc0) != 0x80)
            ++count;
    }
    return count;
}

nlohmann::json parseBody(std::string_view body)
{
    if (body.size() > kMaxBodyBytes)
        throw ApiError(400, "request body is larger than 64 KiB");
    if (!isValidUtf8(body))
        throw ApiError(400, "request body is not valid UTF-8");
    // A blank body becomes null, which parseObjectBody then refuses as not being an object.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return nullptr;
    // JSON text never holds a raw NUL; the parser would take one for the end of the input and
    // accept whatever follows it.
    if (body.find('\0') != std::string_view::npos)
        throw ApiError(400, "request body is not valid JSON");
    // With exceptions turned off, a syntax error comes back as a discarded value.
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (value.is_discarded())
        throw ApiError(400, "request body is not valid JSON");
    return value;
}

nlohmann::json parseObjectBody(std::string_view body)
{
    auto value = parseBody(body);
    if (!value.is_object())
        throw ApiError(400, "request body must be a JSON object");
    return value;
}

std::string textField(const nlohmann::json& object, const char* key, std::size_t maxCharacters, bool allowControl)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw ApiError(400, std::string("\"") + key + "\" must be a text");
    auto text = it->get<std::string>();
    if (characterCount(text) > maxCharacters)
        throw ApiError(400,
                       std::string("\"") + key + "\" is longer than " + std::to_string(maxCharacters) + " characters");
    if (!allowControl) {
        for (unsigned char c : text) {
            if (c < 0x20 || c == 0x7f)
                throw ApiError(400, std::string("\"") + key + "\" holds a control character");
        }
    }
    return text;
}

long long integerField(const nlohmann::json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        throw ApiError(400, std::string("\"") + key + "\" must be an integer");
    // The library keeps large positive integers as unsigned; without this check
    // 9223372036854775808 would be converted to a negative number.
    if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        throw ApiError(400, std::string("\"") + key + "\" is out of range");
    return it->get<long long>();
}

} // namespace bserver
