/*
 * Looks for a zero byte apart from UTF-8 validity, since U+0000 is itself valid UTF-8.
 */
#include "storage/PostgresText.h"

#include "storage/Utf8.h"

namespace bserver {

const char* postgresTextRefusal(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return "texts must not contain U+0000";
    if (!isValidUtf8(text))
        return "texts must be UTF-8";
    return nullptr;
}

} // namespace bserver
