/*
 * Turns keys and values into checksummed little-endian frames and back. FrameEncoder::add appends
 * a frame to a growing buffer through EncodeSink. FrameScanner::next verifies a frame's length and
 * checksum, reads its key and has Reader::check walk the value without building it;
 * decodeFrameValue later builds the value from the same bytes through Reader::value.
 * EncodeSink::value, Reader::value and Reader::check share one layout and have to change together.
 */
#include "boxstore/Codec.h"

#include "boxstore/Error.h"
#include "boxstore/Format.h"
#include "boxstore/Utf8.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace boxstore {

using namespace format;

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib takes the length as uInt, which may be narrower than size_t; pieces of at most 1
        // GiB fit, and carrying crc along gives the result of a single pass.
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = ::crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

namespace {

void storeU32(std::uint8_t* p, std::uint32_t v)
{
    // Shifting fixes the order to lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t loadU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void storeF64(std::uint8_t* p, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    storeU32(p, static_cast<std::uint32_t>(bits));
    storeU32(p + 4, static_cast<std::uint32_t>(bits >> 32));
}

double loadF64(const std::uint8_t* p)
{
    return std::bit_cast<double>(std::uint64_t(loadU32(p)) | std::uint64_t(loadU32(p + 4)) << 32);
}

// Truncation toward zero, saturating at the int64 range; NaN reads as 0.
std::int64_t truncToInt(double d)
{
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(d))
        return 0;
    // The bound is 2^63, since the largest int64, 2^63 - 1, has no exact double. -2^63 has one, so
    // the lower test is strict and lets it through. In range, -2.9 gives -2.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (d < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

std::uint32_t checkedCount(std::size_t n)
{
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw Error("Too many elements for one value");
    return static_cast<std::uint32_t>(n);
}

bool isDecimal(std::string_view s)
{
    // An empty string or a lone "-" leaves i equal to the size and is refused; "-12" and "007"
    // pass, "+5" fails in the loop.
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// Bounds the recursion of the writer and of both readers. The outermost value has depth 0, so
// depth 512 still passes and 513 throws. All three share the limit, so nesting that can be written
// can also be read.
constexpr int kMaxDepth = 512;

} // namespace

// Writes into the encoder's buffer, growing it as needed.
struct EncodeSink {
    FrameEncoder& enc;

    // Reserves n bytes at the end and returns where to write them. The pointer holds only until
    // the next take(), because ensure() may move the buffer.
    std::uint8_t* take(std::size_t n)
    {
        enc.ensure(n);
        std::uint8_t* p = enc.buf_.data() + enc.size_;
        enc.size_ += n;
        return p;
    }
    void u8(std::uint8_t v) { *take(1) = v; }
    void u32(std::uint32_t v) { storeU32(take(4), v); }
    void f64(double v) { storeF64(take(8), v); }
    void bytes(const void* data, std::size_t n)
    {
        // An empty container may hand over a null pointer, which memcpy must not receive even for
        // zero bytes.
        if (n > 0)
            std::memcpy(take(n), data, n);
    }
    void string(const std::string& s)
    {
        // Reader refuses text that is not UTF-8, so without this check a frame could be written
        // that no later scan accepts.
        if (!isValidUtf8(s))
            throw Error("String is not valid UTF-8");
        u32(checkedCount(s.size()));
        bytes(s.data(), s.size());
    }

    void key(const Key& k)
    {
        if (k.isInt()) {
            u8(kKeyInt);
            u32(k.toInt());
        } else {
            const std::string& s = k.toString();
            u8(kKeyString);
            // The length takes a single byte, so this relies on string keys of at most 255 bytes.
            // The key "ab" is written as 01 02 61 62.
            u8(static_cast<std::uint8_t>(s.size()));
            bytes(s.data(), s.size());
        }
    }

    void value(const Value& v, int depth)
    {
        if (depth > kMaxDepth)
            throw Error("Value nested too deeply");
        switch (v.kind()) {
        case Kind::Null: u8(kTagNull); break;
        case Kind::Int:
            u8(kTagInt);
            f64(static_cast<double>(v.toInt()));
            break;
        case Kind::Real:
            u8(kTagReal);
            f64(v.toReal());
            break;
        case Kind::Bool:
            u8(kTagBool);
            u8(v.toBool() ? 1 : 0);
            break;
        case Kind::String:
            u8(kTagString);
            string(v.toString());
            break;
        case Kind::Bytes: {
            const Bytes& b = v.toBytes();
            u8(kTagBytes);
            u32(checkedCount(b.size()));
            bytes(b.data(), b.size());
            break;
        }
        case Kind::IntList:
            u8(kTagIntList);
            u32(checkedCount(v.toIntList().size()));
            for (std::int64_t x : v.toIntList())
                f64(static_cast<double>(x));
            break;
        case Kind::RealList:
            u8(kTagRealList);
            u32(checkedCount(v.toRealList().size()));
            for (double x : v.toRealList())
                f64(x);
            break;
        case Kind::BoolList:
            u8(kTagBoolList);
            u32(checkedCount(v.toBoolList().size()));
            for (bool x : v.toBoolList())
                u8(x ? 1 : 0);
            break;
        case Kind::StringList:
            u8(kTagStringList);
            u32(checkedCount(v.toStringList().size()));
            for (const std::string& s : v.toStringList())
                string(s);
            break;
        case Kind::List:
            u8(kTagList);
            u32(checkedCount(v.toList().size()));
            for (const Value& e : v.toList())
                value(e, depth + 1);
            break;
        case Kind::Map:
            u8(kTagMap);
            u32(checkedCount(v.toMap().size()));
            for (const MapEntry& e : v.toMap()) {
                value(e.key, depth + 1);
                value(e.value, depth + 1);
            }
            break;
        case Kind::DateTime: {
            const DateTime dt = v.toDateTime();
            u8(kTagDateTime);
            f64(static_cast<double>(dt.msSinceEpoch));
            u8(dt.isUtc ? 1 : 0);
            break;
        }
        case Kind::BigInt: {
            const std::string& s = v.toBigInt().decimal;
            if (s.size() > 255 || !isDecimal(s))
                throw Error("Big integer must be at most 255 decimal characters");
            u8(kTagBigInt);
            u8(static_cast<std::uint8_t>(s.size()));
            bytes(s.data(), s.size());
            break;
        }
        }
    }
};

FrameEncoder::FrameEncoder()
    : buf_(kInitialEncodeBuffer)
{ }

void FrameEncoder::ensure(std::size_t more)
{
    // Doubling before rounding up to a power of two leaves room for further frames. With 4000
    // bytes used and 200 more wanted, 4200 exceeds 4096, and 8400 rounds up to 16384.
    const std::size_t needed = size_ + more;
    if (needed <= buf_.size())
        return;
    buf_.resize(std::bit_ceil(needed * 2));
}

std::uint32_t FrameEncoder::add(const Key& key, const Value* value)
{
    // Kept as an offset, not a pointer, because the buffer may move while the frame grows.
    const std::size_t start = size_;
    try {
        EncodeSink sink { *this };
        // Sets the length field aside, as the length is known only once key and value are written.
        sink.take(kLengthSize);
        sink.key(key);
        // Without a value the checksum directly follows the key, which marks a deletion. A null
        // Value still writes its tag byte, so the two stay distinct: with an integer key the
        // frames are 13 and 14 bytes long.
        if (value)
            sink.value(*value, 0);
        const std::size_t length = size_ - start + kChecksumSize;
        if (length > std::numeric_limits<std::uint32_t>::max())
            throw Error("Value too large for one frame");
        storeU32(buf_.data() + start, static_cast<std::uint32_t>(length));
        // Runs after the length is stored, as the checksum covers that field too.
        const std::uint32_t crc = crc32Of(buf_.data() + start, size_ - start);
        sink.u32(crc);
        return static_cast<std::uint32_t>(length);
    } catch (...) {
        // Drops only the unfinished frame; frames added earlier in the batch stay intact.
        size_ = start;
        throw;
    }
}

namespace {

// Reads one frame's payload; every overrun throws CorruptFrameError.
struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;

    [[noreturn]] static void fail(const std::string& what) { throw CorruptFrameError(what); }

    std::size_t left() const { return static_cast<std::size_t>(end - p); }
    void need(std::size_t n) const
    {
        if (left() < n)
            fail("Key or value runs past the end of its frame");
    }
    std::uint8_t u8()
    {
        need(1);
        return *p++;
    }
    std::uint32_t u32()
    {
        need(4);
        const std::uint32_t v = loadU32(p);
        p += 4;
        return v;
    }
    double f64()
    {
        need(8);
        const double v = loadF64(p);
        p += 8;
        return v;
    }
    std::string string(std::size_t n)
    {
        need(n);
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        if (!isValidUtf8(s))
            fail("Invalid UTF-8 in a string");
        return s;
    }
    // Upper bound for reserving a count of elements of at least `minSize` bytes each.
    std::size_t reserveFor(std::uint32_t count, std::size_t minSize) const
    {
        // The count comes from the file, so a huge one must not cause a huge allocation. With 10
        // bytes left, a claimed 1000 strings of at least 4 bytes reserve room for 2.
        return std::min<std::size_t>(count, left() / minSize);
    }

    Key key()
    {
        const std::uint8_t kind = u8();
        if (kind == kKeyInt)
            return Key(u32());
        if (kind == kKeyString) {
            const std::uint8_t n = u8();
            return Key(string(n));
        }
        fail("Unknown key kind " + std::to_string(kind));
    }

    Value value(int depth)
    {
        if (depth > kMaxDepth)
            fail("Value nested too deeply");
        const std::uint8_t tag = u8();
        switch (tag) {
        case kTagNull: return Value();
        case kTagInt: return Value(truncToInt(f64()));
        case kTagReal: return Value(f64());
        case kTagBool: return Value(u8() != 0);
        case kTagString: return Value(string(u32()));
        case kTagBytes: {
            const std::uint32_t n = u32();
            need(n);
            Bytes b(p, p + n);
            p += n;
            return Value(std::move(b));
        }
        case kTagIntList: {
            const std::uint32_t n = u32();
            // Checked before the list is allocated, so a count that the frame cannot hold fails
            // first.
            need(std::size_t(n) * 8);
            IntList l(n);
            for (auto& x : l)
                x = truncToInt(f64());
            return Value(std::move(l));
        }
        case kTagRealList: {
            const std::uint32_t n = u32();
            need(std::size_t(n) * 8);
            RealList l(n);
            for (auto& x : l)
                x = f64();
            return Value(std::move(l));
        }
        case kTagBoolList: {
            const std::uint32_t n = u32();
            need(n);
            BoolList l(n);
            for (std::size_t i = 0; i < n; ++i)
                l[i] = u8() != 0;
            return Value(std::move(l));
        }
        case kTagStringList: {
            const std::uint32_t n = u32();
            StringList l;
            l.reserve(reserveFor(n, 4));
            for (std::uint32_t i = 0; i < n; ++i)
                l.push_back(string(u32()));
            return Value(std::move(l));
        }
        case kTagList: {
            const std::uint32_t n = u32();
            List l;
            l.reserve(reserveFor(n, 1));
            for (std::uint32_t i = 0; i < n; ++i)
                l.push_back(value(depth + 1));
            return Value(std::move(l));
        }
        case kTagMap: {
            const std::uint32_t n = u32();
            Map m;
            m.reserve(reserveFor(n, 2));
            for (std::uint32_t i = 0; i < n; ++i) {
                Value k = value(depth + 1);
                Value v = value(depth + 1);
                m.push_back(MapEntry { std::move(k), std::move(v) });
            }
            return Value(std::move(m));
        }
        case kTagLocalDateTime: return Value(DateTime::local(truncToInt(f64())));
        case kTagBigInt: {
            const std::uint8_t n = u8();
            need(n);
            std::string s(reinterpret_cast<const char*>(p), n);
            p += n;
            if (!isDecimal(s))
                fail("Big integer is not a decimal number");
            return Value(BigInt { std::move(s) });
        }
        case kTagDateTime: {
            const std::int64_t ms = truncToInt(f64());
            const bool utc = u8() != 0;
            return Value(DateTime { ms, utc });
        }
        default: fail("Unknown value tag " + std::to_string(tag));
        }
    }

    void skip(std::size_t n)
    {
        need(n);
        p += n;
    }
    void skipStrings(std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t n = u32();
            need(n);
            if (!isValidUtf8(std::string_view(reinterpret_cast<const char*>(p), n)))
                fail("Invalid UTF-8 in a string");
            p += n;
        }
    }

    // Checks one value as value() would read it, without building it.
    void check(int depth)
    {
        // Whatever passes here must also pass in value(), since decodeFrameValue() later runs on
        // frames accepted by this check.
        if (depth > kMaxDepth)
            fail("Value nested too deeply");
        const std::uint8_t tag = u8();
        switch (tag) {
        case kTagNull: return;
        case kTagInt:
        case kTagReal:
        case kTagLocalDateTime: return skip(8);
        case kTagBool: return skip(1);
        case kTagDateTime: return skip(9);
        case kTagString: return skipStrings(1);
        case kTagStringList: return skipStrings(u32());
        case kTagBytes:
        case kTagBoolList: return skip(u32());
        case kTagIntList:
        case kTagRealList: return skip(std::size_t(u32()) * 8);
        case kTagList:
        case kTagMap: {
            // A map is walked as twice as many plain values, keys and values alternating. The
            // count needs no test of its own, because each pass consumes at least a tag byte or
            // throws.
            const std::size_t n = std::size_t(u32()) * (tag == kTagMap ? 2 : 1);
            for (std::size_t i = 0; i < n; ++i)
                check(depth + 1);
            return;
        }
        case kTagBigInt: {
            const std::uint8_t n = u8();
            need(n);
            if (!isDecimal(std::string_view(reinterpret_cast<const char*>(p), n)))
                fail("Big integer is not a decimal number");
            p += n;
            return;
        }
        default: fail("Unknown value tag " + std::to_string(tag));
        }
    }
};

std::size_t keySize(const Key& key) { return key.isInt() ? kIntKeySize : 2 + key.toString().size(); }

} // namespace

// Works on a local position, so the scan itself does not move. Repeated keys and deletion frames
// are counted too, which is why the result is only an upper bound.
std::size_t FrameScanner::countIntKeyFrames() const
{
    std::size_t count = 0;
    std::size_t at = offset_;
    // Asking for 9 bytes ensures that the key's kind byte exists. The subtraction cannot wrap, as
    // a length is added only after it was found to fit.
    while (size_ - at >= kFrameOverhead + 1) {
        const std::uint32_t length = loadU32(data_ + at);
        if (length < kFrameOverhead + 1 || length > size_ - at)
            break;
        if (data_[at + kKeyOffset] == kKeyInt)
            ++count;
        at += length;
    }
    return count;
}

// Moves offset_ only once the whole frame is accepted, so after a CorruptFrameError too
// stopOffset() is the start of the failing frame; the caller's frame may then be partly filled.
bool FrameScanner::next(DecodedFrame& frame)
{
    reason_.clear();
    const std::size_t left = size_ - offset_;
    if (left == 0)
        return false;
    if (left < kLengthSize) {
        reason_ = "incomplete length field";
        return false;
    }
    const std::uint8_t* start = data_ + offset_;
    const std::uint32_t length = loadU32(start);
    // The minimum of 8 keeps length - kChecksumSize from wrapping; with the next test it keeps the
    // checksum read inside the data.
    if (length < kFrameOverhead) {
        reason_ = "frame length " + std::to_string(length) + " below the minimum";
        return false;
    }
    if (length > left) {
        reason_ = "frame length " + std::to_string(length) + " runs past the end of the file";
        return false;
    }
    const std::uint32_t stored = loadU32(start + length - kChecksumSize);
    if (crc32Of(start, length - kChecksumSize) != stored) {
        reason_ = "checksum mismatch";
        return false;
    }
    Reader r { start + kKeyOffset, start + length - kChecksumSize };
    frame.offset = offset_;
    frame.length = length;
    frame.key = r.key();
    // Nothing after the key means a deletion: an integer-key frame of 13 bytes is 4 + 5 + 4 and
    // leaves 0.
    frame.deletion = r.left() == 0;
    if (!frame.deletion)
        r.check(0); // bytes after the value are skipped
    offset_ += length;
    return true;
}

} // namespace boxstore

namespace boxstore {

Value decodeFrameValue(const std::uint8_t* frame, std::uint32_t length, const Key& key)
{
    // The key serves only to step over the stored one, so it must be the key of this very frame.
    // The value begins at byte 9 for an integer key and at byte 8 for "ab".
    Reader r { frame + kKeyOffset + keySize(key), frame + length - kChecksumSize };
    return r.value(0);
}

} // namespace boxstore
