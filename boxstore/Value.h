#pragma once

// The values and keys a box holds.

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace boxstore {

// A moment as milliseconds since 1970-01-01T00:00:00Z plus whether the value is a UTC value
// (true) or a local-time value (false). The instant is the same either way; the flag only says
// in which zone it is shown.
struct DateTime {
    std::int64_t msSinceEpoch = 0;
    bool isUtc = false;

    static DateTime local(std::int64_t ms) { return { ms, false }; }
    static DateTime utc(std::int64_t ms) { return { ms, true }; }
    bool operator==(const DateTime&) const = default;
};

// An integer of any size, kept as its decimal text (a leading "-" when negative).
struct BigInt {
    std::string decimal;
    bool operator==(const BigInt&) const = default;
};

class Value;
struct MapEntry;

using Bytes = std::vector<std::uint8_t>;
using IntList = std::vector<std::int64_t>;
using RealList = std::vector<double>;
using BoolList = std::vector<bool>;
using StringList = std::vector<std::string>;
using List = std::vector<Value>;
using Map = std::vector<MapEntry>; // in iteration order; keys are values of any kind

enum class Kind {
    Null,
    Int,
    Real,
    Bool,
    String,
    Bytes,
    IntList,
    RealList,
    BoolList,
    StringList,
    List,
    Map,
    DateTime,
    BigInt,
};

const char* kindName(Kind kind);

class Value {
public:
    // Every constructor and the copy, move and destructor are defined out of line: inline,
    // clang instantiates the data's destructor here, before MapEntry is complete.
    Value();
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();
    Value(std::nullptr_t);
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T v)
        : Value(static_cast<std::int64_t>(v), IntTag {})
    { }
    Value(bool v);
    Value(double v);
    Value(float v);
    Value(std::string v);
    Value(const char* v);
    Value(Bytes v);
    Value(IntList v);
    Value(RealList v);
    Value(BoolList v);
    Value(StringList v);
    Value(List v);
    Value(Map v);
    Value(DateTime v);
    Value(BigInt v);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isString() const { return kind() == Kind::String; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }
    bool isDateTime() const { return kind() == Kind::DateTime; }

    // Typed access; each throws Error when the value is of another kind.
    std::int64_t toInt() const;
    double toReal() const;
    bool toBool() const;
    const std::string& toString() const;
    const Bytes& toBytes() const;
    const IntList& toIntList() const;
    const RealList& toRealList() const;
    const BoolList& toBoolList() const;
    const StringList& toStringList() const;
    const List& toList() const;
    const Map& toMap() const;
    DateTime toDateTime() const;
    const BigInt& toBigInt() const;

    // The map entry whose key is the string `key`, or nullptr (also when this is not a map).
    const Value* find(const std::string& key) const;

    bool operator==(const Value& other) const;

private:
    struct IntTag { };
    Value(std::int64_t v, IntTag);

    using Data = std::variant<std::monostate, std::int64_t, double, bool, std::string, Bytes, IntList, RealList,
                              BoolList, StringList, List, std::vector<MapEntry>, DateTime, BigInt>;
    template <class T> const T& as(Kind expected) const;

    Data data_;
};

struct MapEntry {
    Value key;
    Value value;
    bool operator==(const MapEntry&) const = default;
};

// A box key: an unsigned 32-bit integer or a string of at most 255 bytes of UTF-8.
// Order: every integer key, ascending, before every string key; string keys by their UTF-16
// code units.
class Key {
public:
    template <std::integral T>
    requires(!std::same_as<T, bool>) Key(T v)
        : data_(checkedInt(static_cast<std::int64_t>(v)))
    { }
    Key(std::string v);
    Key(const char* v)
        : Key(std::string(v))
    { }

    bool isInt() const { return data_.index() == 0; }
    bool isString() const { return data_.index() == 1; }
    std::uint32_t toInt() const; // throws Error for a string key
    const std::string& toString() const; // throws Error for an integer key

    bool operator==(const Key& other) const = default;
    std::strong_ordering operator<=>(const Key& other) const;

private:
    static std::uint32_t checkedInt(std::int64_t v);
    std::variant<std::uint32_t, std::string> data_;
};

// Compares two UTF-8 strings by their UTF-16 code units.
std::strong_ordering compareUtf16(const std::string& a, const std::string& b);

} // namespace boxstore
