#pragma once

#include <string>
#include <string_view>

namespace bserver {

// JSON written straight into text, for an answer sent often enough that building a JSON
// tree first costs more than the rest of the request: the bytes are those nlohmann's
// dump() gives for the same values (no spaces; strings escaped alike, UTF-8 kept as is, a
// string that is not UTF-8 refused with the same exception).
class JsonText {
public:
    // `expected`: bytes to make room for at once.
    explicit JsonText(std::size_t expected = 0) { m_text.reserve(expected); }

    // Structure, written as given: "{", "}", "[", "]", ",", or a key with its colon
    // (`"name":`), which the caller spells out.
    JsonText& raw(std::string_view text)
    {
        m_text.append(text);
        return *this;
    }
    JsonText& string(std::string_view value);
    JsonText& number(long long value);

    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

} // namespace bserver
