/*
 * Stores a value as one alternative of a variant, whose index doubles as its Kind, and a key as a
 * checked integer or string. The constructors pick the alternative; the typed getters go through
 * as(), which refuses a wrong kind with Error instead of converting. Keys are validated when
 * built, so comparing them needs no further checks. String keys are ordered by compareUtf16, which
 * decodes code points as it goes rather than building UTF-16 copies.
 */
#include "boxstore/Value.h"

#include "boxstore/Error.h"
#include "boxstore/Format.h"
#include "boxstore/Utf8.h"

#include <limits>

namespace boxstore {

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Null: return "null";
    case Kind::Int: return "integer";
    case Kind::Real: return "real";
    case Kind::Bool: return "boolean";
    case Kind::String: return "string";
    case Kind::Bytes: return "byte list";
    case Kind::IntList: return "integer list";
    case Kind::RealList: return "real list";
    case Kind::BoolList: return "boolean list";
    case Kind::StringList: return "string list";
    case Kind::List: return "list";
    case Kind::Map: return "map";
    case Kind::DateTime: return "date-time";
    case Kind::BigInt: return "big integer";
    }
    return "?";
}

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;
// Integer types other than bool come here through the header's template. Its cast to int64_t
// wraps, so an unsigned 64-bit 2^64 - 1 is stored as -1.
Value::Value(std::int64_t v, IntTag)
    : data_(v)
{ }
// data_ keeps its default, the first alternative monostate, which is Kind::Null.
Value::Value(std::nullptr_t) { }
Value::Value(bool v)
    : data_(v)
{ }
Value::Value(double v)
    : data_(v)
{ }
Value::Value(float v)
    : data_(static_cast<double>(v))
{ }
Value::Value(std::string v)
    : data_(std::move(v))
{ }
// Without this overload a string literal would pick Value(bool), because pointer to bool is a
// built-in conversion. v must not be null.
Value::Value(const char* v)
    : data_(std::string(v))
{ }
Value::Value(Bytes v)
    : data_(std::move(v))
{ }
Value::Value(IntList v)
    : data_(std::move(v))
{ }
Value::Value(RealList v)
    : data_(std::move(v))
{ }
Value::Value(BoolList v)
    : data_(std::move(v))
{ }
Value::Value(StringList v)
    : data_(std::move(v))
{ }
Value::Value(List v)
    : data_(std::move(v))
{ }
Value::Value(DateTime v)
    : data_(v)
{ }
Value::Value(BigInt v)
    : data_(std::move(v))
{ }
Value::Value(Map v)
    : data_(std::move(v))
{ }

// kind() is the variant index cast to Kind, so the enum and the variant must list their types in
// the same order, and T must be the type that belongs to `expected`. toReal() on an Int throws.
template <class T> const T& Value::as(Kind expected) const
{
    if (kind() != expected)
        throw Error(std::string("Value is a ") + kindName(kind()) + ", not a " + kindName(expected));
    return std::get<T>(data_);
}

std::int64_t Value::toInt() const { return as<std::int64_t>(Kind::Int); }
double Value::toReal() const { return as<double>(Kind::Real); }
bool Value::toBool() const { return as<bool>(Kind::Bool); }
const std::string& Value::toString() const { return as<std::string>(Kind::String); }
const Bytes& Value::toBytes() const { return as<Bytes>(Kind::Bytes); }
const IntList& Value::toIntList() const { return as<IntList>(Kind::IntList); }
const RealList& Value::toRealList() const { return as<RealList>(Kind::RealList); }
const BoolList& Value::toBoolList() const { return as<BoolList>(Kind::BoolList); }
const StringList& Value::toStringList() const { return as<StringList>(Kind::StringList); }
const List& Value::toList() const { return as<List>(Kind::List); }
const Map& Value::toMap() const { return as<Map>(Kind::Map); }
DateTime Value::toDateTime() const { return as<DateTime>(Kind::DateTime); }
const BigInt& Value::toBigInt() const { return as<BigInt>(Kind::BigInt); }

const Value* Value::find(const std::string& key) const
{
    if (!isMap())
        return nullptr;
    // A linear scan in which the first of several equal keys wins. isString() has to come first,
    // since toString() throws for other kinds. The result points into this value's map and dies
    // with it.
    for (const MapEntry& entry : std::get<Map>(data_)) {
        if (entry.key.isString() && entry.key.toString() == key)
            return &entry.value;
    }
    return nullptr;
}

// Values of different kinds are never equal: Int 1 differs from Real 1.0. A Real NaN differs even
// from itself.
bool Value::operator==(const Value& other) const { return data_ == other.data_; }

Key::Key(std::string v)
    : data_(std::move(v))
{
    // Reads the stored string, since v has been moved from. The limit counts bytes, not
    // characters: 128 two-byte letters make 256 bytes and are refused.
    const std::string& s = std::get<std::string>(data_);
    if (s.size() > format::kMaxStringKeyBytes)
        throw Error("String key longer than 255 bytes");
    if (!isValidUtf8(s))
        throw Error("String key is not valid UTF-8");
}

// Takes int64_t so that -1 and 4294967296 are seen and refused rather than wrapped to 4294967295
// and 0. Unsigned 64-bit input above the int64_t maximum arrives negative and is refused too.
std::uint32_t Key::checkedInt(std::int64_t v)
{
    if (v < 0 || v > std::numeric_limits<std::uint32_t>::max())
        throw Error("Integer key out of the range 0 to 4294967295: " + std::to_string(v));
    return static_cast<std::uint32_t>(v);
}

std::uint32_t Key::toInt() const
{
    if (!isInt())
        throw Error("Key is a string, not an integer");
    return std::get<std::uint32_t>(data_);
}

const std::string& Key::toString() const
{
    if (!isString())
        throw Error("Key is an integer, not a string");
    return std::get<std::string>(data_);
}

std::strong_ordering Key::operator<=>(const Key& other) const
{
    if (isInt() != other.isInt())
        return isInt() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (isInt())
        return std::get<std::uint32_t>(data_) <=> std::get<std::uint32_t>(other.data_);
    return compareUtf16(std::get<std::string>(data_), std::get<std::string>(other.data_));
}

namespace {

// Decodes the code point starting at s[i] and advances i. Bytes that are not valid UTF-8 are
// taken one by one as their own value, so the comparison stays a total order.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    // The number of continuation bytes, told by the lead byte: 0xC3 gives 1, 0xE2 gives 2, 0xF0
    // gives 3, and a stray continuation byte such as 0x80 gives -1.
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
    if (extra <= 0 || i + extra >= s.size()) {
        ++i;
        return b0;
    }
    std::uint32_t cp = b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

} // namespace

std::strong_ordering compareUtf16(const std::string& a, const std::string& b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // A shortcut for equal ASCII. Equal bytes from 0x80 up must not be skipped singly, as a
        // later difference inside the sequence would then be decoded without its lead byte.
        if (a[i] == b[j] && static_cast<std::uint8_t>(a[i]) < 0x80) {
            ++i;
            ++j;
            continue;
        }
        std::uint32_t ca = nextCodePoint(a, i);
        std::uint32_t cb = nextCodePoint(b, j);
        if (ca == cb)
            continue;
        // Code point order equals UTF-16 order except that supplementary characters (encoded
        // with surrogates 0xD800-0xDFFF) sort before U+E000-U+FFFF.
        const bool sa = ca >= 0x10000;
        const bool sb = cb >= 0x10000;
        if (sa == sb)
            return ca <=> cb;
        // U+1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D, which is below 0xFF5E, so it sorts
        // before U+FF5E although its code point is larger.
        std::uint32_t ua = sa ? 0xD800 + ((ca - 0x10000) >> 10) : ca;
        std::uint32_t ub = sb ? 0xD800 + ((cb - 0x10000) >> 10) : cb;
        if (ua == ub) // a surrogate lead against a lone code point in the surrogate range
            return sa ? std::strong_ordering::greater : std::strong_ordering::less;
        return ua <=> ub;
    }
    // At least one string is used up here: "ab" against "abc" compares false with true and gives
    // less; both used up gives equal.
    return (a.size() - i > 0) <=> (b.size() - j > 0);
}

} // namespace boxstore
