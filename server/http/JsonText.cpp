/*
 * Appends JSON pieces to one growing text and returns the object itself, so that calls can be
 * chained. Placing commas and brackets correctly is up to the caller, through raw().
 */
#include "http/JsonText.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace bserver {

JsonText& JsonText::string(std::string_view value)
{
    for (unsigned char c : value) {
        // Nothing has been appended yet at this point, so the library's output, quotes included,
        // stands for the whole string.
        if (c >= 0x80) {
            // Beyond ASCII the text must be checked as UTF-8: the library does that, and
            // writes it alike.
            m_text += nlohmann::json(std::string(value)).dump();
            return *this;
        }
    }
    m_text.push_back('"');
    for (char c : value) {
        switch (c) {
        case '"': m_text += "\\\""; break;
        case '\\': m_text += "\\\\"; break;
        case '\b': m_text += "\\b"; break;
        case '\f': m_text += "\\f"; break;
        case '\n': m_text += "\\n"; break;
        case '\r': m_text += "\\r"; break;
        case '\t': m_text += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                m_text += "\\u00";
                m_text.push_back(kHex[(c >> 4) & 0xf]);
                m_text.push_back(kHex[c & 0xf]);
            } else {
                m_text.push_back(c);
            }
        }
    }
    m_text.push_back('"');
    return *this;
}

JsonText& JsonText::number(long long value)
{
    // The longest long long takes 20 characters with its sign, so the conversion always fits.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_text.append(digits, end);
    return *this;
}

} // namespace bserver
