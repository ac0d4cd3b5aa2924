/*
 * Prints box contents as JSON text and reports on the state of a box file. writeJson() appends to
 * one string and calls itself for nested lists and maps; valueToJson() is its entry point and also
 * serves map keys that are not strings. dumpBoxFile() and verifyBoxFile() pass a callback to
 * withBoxFile(), which reads the file through ReadOnlyBox and turns an exception into a message on
 * err and a result of 1.
 */
#include "boxstore/BoxTools.h"

#include "boxstore/Env.h"
#include "boxstore/Error.h"
#include "boxstore/ReadOnlyBox.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <ostream>

namespace boxstore {

namespace {

using Json = nlohmann::json;

// Invalid UTF-8 is written as the replacement character; the library's default would throw and
// stop the whole dump.
std::string jsonString(const std::string& s) { return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); }

// A decimal integer as a JSON number: JSON allows no leading zeros, which the stored text may have.
std::string jsonInteger(const std::string& decimal)
{
    // For "-007" sign is 1 and digits is 3, giving -7; "000" has no other digit and keeps its last
    // zero.
    const std::size_t sign = (!decimal.empty() && decimal[0] == '-') ? 1 : 0;
    std::size_t digits = decimal.find_first_not_of('0', sign);
    if (digits == std::string::npos)
        digits = decimal.empty() ? sign : decimal.size() - 1; // all zeros: keep one
    return decimal.substr(0, sign) + decimal.substr(digits);
}

template <class Seq, class Each> void writeArray(std::string& out, const Seq& seq, Each each)
{
    out += '[';
    bool first = true;
    for (const auto& e : seq) {
        if (!first)
            out += ',';
        first = false;
        each(e);
    }
    out += ']';
}

void writeJson(std::string& out, const Value& v)
{
    switch (v.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Int: out += std::to_string(v.toInt()); break;
    // Json prints a whole double with a fraction, 1.0 rather than 1, so it stays distinct from an
    // Int; NaN and infinities come out as null.
    case Kind::Real: out += Json(v.toReal()).dump(); break;
    case Kind::Bool: out += v.toBool() ? "true" : "false"; break;
    case Kind::String: out += jsonString(v.toString()); break;
    case Kind::Bytes: writeArray(out, v.toBytes(), [&](std::uint8_t b) { out += std::to_string(b); }); break;
    case Kind::IntList: writeArray(out, v.toIntList(), [&](std::int64_t i) { out += std::to_string(i); }); break;
    case Kind::RealList: writeArray(out, v.toRealList(), [&](double d) { out += Json(d).dump(); }); break;
    case Kind::BoolList: writeArray(out, v.toBoolList(), [&](bool b) { out += b ? "true" : "false"; }); break;
    case Kind::StringList:
        writeArray(out, v.toStringList(), [&](const std::string& s) { out += jsonString(s); });
        break;
    case Kind::List: writeArray(out, v.toList(), [&](const Value& e) { writeJson(out, e); }); break;
    case Kind::Map: {
        out += '{';
        bool first = true;
        for (const MapEntry& e : v.toMap()) {
            if (!first)
                out += ',';
            first = false;
            // JSON member names must be strings, so another kind of key is written as JSON and
            // then quoted: the integer 5 becomes "5", the same as the string 5.
            out += jsonString(e.key.isString() ? e.key.toString() : valueToJson(e.key));
            out += ':';
            writeJson(out, e.value);
        }
        out += '}';
        break;
    }
    case Kind::DateTime: out += jsonString(formatDateTime(v.toDateTime())); break;
    case Kind::BigInt: out += jsonInteger(v.toBigInt().decimal); break;
    }
}

} // namespace

std::string formatDateTime(DateTime dt)
{
    std::int64_t seconds = dt.msSinceEpoch / 1000;
    std::int64_t ms = dt.msSinceEpoch % 1000;
    // Division rounds towards zero, so times before 1970 need a borrow: -1 gives seconds 0 and ms
    // -1, corrected to -1 and 999, which prints as 1969-12-31T23:59:59.999Z in UTC.
    if (ms < 0) {
        ms += 1000;
        seconds -= 1;
    }
    std::tm tm {};
    if (dt.isUtc) {
        // The calendar of std::chrono: the C runtime of Windows knows no time before 1970.
        using namespace std::chrono;
        const sys_seconds at { std::chrono::seconds(seconds) };
        // Rounding down keeps clock from going negative: second -1 falls on the day before the
        // epoch, at 23:59:59.
        const sys_days day = floor<days>(at);
        const year_month_day date(day);
        const hh_mm_ss clock(at - day);
        tm.tm_year = int(date.year()) - 1900;
        tm.tm_mon = int(unsigned(date.month())) - 1;
        tm.tm_mday = int(unsigned(date.day()));
        tm.tm_hour = int(clock.hours().count());
        tm.tm_min = int(clock.minutes().count());
        tm.tm_sec = int(clock.seconds().count());
    } else {
        const std::time_t t = static_cast<std::time_t>(seconds);
#ifdef _WIN32
        localtime_s(&tm, &t);
#else
        localtime_r(&t, &tm);
#endif
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms), dt.isUtc ? "Z" : "");
    return buf;
}

std::string valueToJson(const Value& value)
{
    std::string out;
    writeJson(out, value);
    return out;
}

std::string keyToText(const Key& key)
{
    if (key.isInt())
        return std::to_string(key.toInt());
    return jsonString(key.toString());
}

namespace {

// The report runs inside the try as well, so an exception it throws is also worded as a read
// failure.
template <class Report> int withBoxFile(Env& env, const std::string& path, std::ostream& err, Report report)
{
    try {
        return report(ReadOnlyBox::read(env, path));
    } catch (const std::exception& e) {
        err << "Cannot read " << path << ": " << e.what() << "\n";
        return 1;
    }
}

} // namespace

int dumpBoxFile(Env& env, const std::string& path, std::ostream& out, std::ostream& err)
{
    return withBoxFile(env, path, err, [&](const ReadOnlyBox& box) {
        // Tabs and newlines inside strings are escaped by jsonString(), so each entry takes one
        // line with one raw tab. The result is 0 without a look at isSound().
        for (const auto& [key, value] : box.entries)
            out << keyToText(key) << '\t' << valueToJson(value) << '\n';
        return 0;
    });
}

int verifyBoxFile(Env& env, const std::string& path, std::ostream& out, std::ostream& err)
{
    return withBoxFile(env, path, err, [&](const ReadOnlyBox& box) {
        out << "frames: " << box.frames << '\n'
            << "live keys: " << box.entries.size() << '\n'
            << "obsolete frames: " << box.obsoleteFrames << '\n';
        // badOffset is dereferenced only past this return, so it has to be set whenever isSound()
        // is false.
        if (box.isSound())
            return 0;
        out << "first bad frame at offset " << *box.badOffset << ": " << box.badReason << '\n';
        return 1;
    });
}

} // namespace boxstore
