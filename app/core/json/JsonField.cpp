/*
 * Looks up one key, checks its JSON type and converts the value, throwing with the key's name on a
 * mismatch. The required readers go through require(), while the optional ones do their own lookup
 * so that absence can give the fallback. Both integer readers share toInt() and so accept the same
 * range.
 */
#include "core/json/JsonField.h"

#include "core/Exceptions/JsonFormatException.h"

#include <limits>

void JsonField::requireObject(const Json& value, const std::string& key)
{
    if (!value.is_object())
        throw JsonFormatException(key, "must be an object");
}

const JsonField::Json& JsonField::require(const Json& object, const std::string& key)
{
    // On a value that is not an object, find() gives end(), so the key is reported as missing.
    const auto it = object.find(key);
    if (it == object.end())
        throw JsonFormatException(key, "is missing");
    // Refers into object, so it must not outlive it. A null member counts as present here and
    // fails the caller's type check.
    return *it;
}

QString JsonField::requireText(const Json& object, const std::string& key)
{
    const Json& value = require(object, key);
    if (!value.is_string())
        throw JsonFormatException(key, "must be a text");
    return QString::fromStdString(value.get_ref<const std::string&>());
}

QString JsonField::optionalText(const Json& object, const std::string& key, const QString& fallback)
{
    const auto it = object.find(key);
    // Only absence and null give the fallback; a value of the wrong type still throws.
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        throw JsonFormatException(key, "must be a text");
    return QString::fromStdString(it->get_ref<const std::string&>());
}

int JsonField::requireInt(const Json& object, const std::string& key) { return toInt(require(object, key), key); }

int JsonField::optionalInt(const Json& object, const std::string& key, int fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    return toInt(*it, key);
}

const JsonField::Json& JsonField::requireArray(const Json& object, const std::string& key)
{
    const Json& value = require(object, key);
    if (!value.is_array())
        throw JsonFormatException(key, "must be an array");
    return value;
}

int JsonField::toInt(const Json& value, const std::string& key)
{
    // Tested first because is_number_integer() is also true for unsigned values: read as signed,
    // 18446744073709551615 would become -1 and pass the range check.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return static_cast<int>(n);
    } else if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return static_cast<int>(n);
    } else {
        // Floats land here too, so 1.0 is refused.
        throw JsonFormatException(key, "must be an integer");
    }
    // Both range checks fall through to here, for example with 2147483648 where int has 32 bits.
    throw JsonFormatException(key, "is out of the integer range");
}
