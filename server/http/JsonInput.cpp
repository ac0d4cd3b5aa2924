#include "http/JsonInput.h"

#include "http/ApiError.h"

#include <climits>

namespace bserver {

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        char32_t code;
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (cc & 0x3f);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10ffff
            || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

std::size_t characterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8) {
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
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return nullptr;
    // JSON text never holds a raw NUL; the parser would take one for the end of the input and
    // accept whatever follows it.
    if (body.find('\0') != std::string_view::npos)
        throw ApiError(400, "request body is not valid JSON");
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
    if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        throw ApiError(400, std::string("\"") + key + "\" is out of range");
    return it->get<long long>();
}

} // namespace bserver
