/*
 * Pins down the frame format from both sides: what the encoder writes, and what the scanner
 * accepts or refuses. Values go through encodeOne and come back through decodeOne, while forms the
 * encoder does not produce are built by hand with frame(), which adds a right length and checksum
 * so that only the content is under test. Further tests cover the limits on keys and text, the
 * growth of the encode buffer and the order of keys.
 */
#include "FrameBytes.h"

#include "boxstore/Codec.h"
#include "boxstore/Error.h"
#include "boxstore/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace boxstore;
using namespace boxtest;

namespace {

// A null pointer asks for a deletion frame; a pointer to a null Value asks for an ordinary put.
// The bytes are copied out because the encoder that owns them ends with this call.
ByteVec encodeOne(const Key& key, const Value* value)
{
    FrameEncoder enc;
    enc.add(key, value);
    return ByteVec(enc.data(), enc.data() + enc.size());
}

struct Decoded {
    Key key = Key(0);
    std::optional<Value> value; // none for a deletion frame
};

// Checks the frame as an open does, then builds its value as a read does.
Decoded decodeOne(const ByteVec& bytes)
{
    // Exactly one frame is expected: next() must find it and atEnd() must hold right after. The
    // value is built in a second step from the frame's start and f.length, and a deletion frame
    // returns before that step as it has no value to build.
    FrameScanner scanner(bytes.data(), bytes.size());
    DecodedFrame f;
    EXPECT_TRUE(scanner.next(f));
    EXPECT_TRUE(scanner.atEnd());
    if (f.deletion)
        return { f.key, std::nullopt };
    return { f.key, decodeFrameValue(bytes.data(), f.length, f.key) };
}

} // namespace

// Fixed bytes catch a change made alike in encoder and decoder, which a round trip would miss. The
// leading 0x25 is 37, the size of the whole array, because the length counts itself and the
// checksum.
TEST(FrameCodec, WorkedExampleIsByteExact)
{
    const Value entry(List { Value(1), Value(DateTime::local(1700000000000)) });
    const ByteVec expected = { 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x02, 0x00, 0x00,
                               0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, 0x12, 0x00, 0x00,
                               0x80, 0x56, 0xFE, 0xBC, 0x78, 0x42, 0x00, 0xE5, 0x41, 0x69, 0x78 };
    EXPECT_EQ(encodeOne(Key(0), &entry), expected);
    EXPECT_EQ(decodeOne(expected).value, entry);
}

TEST(FrameCodec, EveryWrittenKindRoundTripsUnderItsTag)
{
    const struct {
        Value value;
        std::uint8_t tag;
    } cases[] = {
        { Value(), format::kTagNull },
        { Value(-42), format::kTagInt },
        { Value(std::int64_t(1) << 53), format::kTagInt },
        { Value(2.5), format::kTagReal },
        { Value(true), format::kTagBool },
        { Value(false), format::kTagBool },
        { Value("h\xC3\xA9llo"), format::kTagString },
        { Value(""), format::kTagString },
        { Value(Bytes { 0, 1, 255 }), format::kTagBytes },
        { Value(IntList { 1, -2, 3 }), format::kTagIntList },
        { Value(RealList { 0.5, -1e300 }), format::kTagRealList },
        { Value(BoolList { true, false, true }), format::kTagBoolList },
        { Value(StringList { "a", "", "b" }), format::kTagStringList },
        { Value(List { Value(1), Value(), Value("x") }), format::kTagList },
        { Value(List {}), format::kTagList },
        { Value(Map {
              { Value("name"), Value("A") }, { Value(7), Value(List { Value(true) }) }, { Value(), Value(1.5) } }),
          format::kTagMap },
        { Value(DateTime::utc(-1500)), format::kTagDateTime },
        { Value(DateTime::local(1700000000123)), format::kTagDateTime },
        { Value(BigInt { "-123456789012345678901234567890" }), format::kTagBigInt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kindName(c.value.kind()));
        const ByteVec bytes = encodeOne(Key("k"), &c.value);
        // Checking the tag as well as the value shows that each kind is stored as itself: equal
        // values alone would not tell which tag carried them.
        EXPECT_EQ(bytes[4 + 3], c.tag); // after length and the key 01 01 'k'
        const Decoded f = decodeOne(bytes);
        EXPECT_EQ(f.key, Key("k"));
        ASSERT_TRUE(f.value.has_value());
        EXPECT_EQ(*f.value, c.value);
    }
}

// The two frames differ by the single tag byte, 13 against 14 bytes in all. That byte is what lets
// a box hold null under a live key instead of losing the key.
TEST(FrameCodec, DeletionFrameHasNoValueAndNullIsOneByte)
{
    const ByteVec deletion = encodeOne(Key(3), nullptr);
    EXPECT_EQ(deletion.size(), 4u + 5u + 4u);
    EXPECT_FALSE(decodeOne(deletion).value.has_value());

    const Value null;
    const ByteVec put = encodeOne(Key(3), &null);
    EXPECT_EQ(put.size(), 4u + 5u + 1u + 4u);
    EXPECT_EQ(decodeOne(put).value, Value());
}

TEST(FrameCodec, ReadsTagsAndFormsTheWriterNeverUses)
{
    // Wraps a tag and the bytes added by fill in a sound frame under key 1 and returns the decoded
    // value. The last value() throws if the frame was taken for a deletion.
    auto tagged = [](std::uint8_t tag, auto fill) {
        ByteVec v { tag };
        fill(v);
        return decodeOne(frame(intKey(1), v)).value.value();
    };
    // Tag 16: a date-time without zone reads as a local value.
    EXPECT_EQ(tagged(16, [](ByteVec& v) { putF64(v, 1700000000123.9); }), Value(DateTime::local(1700000000123)));
    // Tag 17: a big integer as decimal text.
    EXPECT_EQ(tagged(17, [](ByteVec& v) { v.insert(v.end(), { 3, '-', '4', '2' }); }), Value(BigInt { "-42" }));
    // Tag 1 truncates toward zero.
    EXPECT_EQ(tagged(1, [](ByteVec& v) { putF64(v, -2.7); }), Value(-2));
    // Both signs are needed: rounding down would turn -2.7 into -3, and rounding to nearest would
    // turn 2.7 into 3.
    EXPECT_EQ(tagged(1, [](ByteVec& v) { putF64(v, 2.7); }), Value(2));
    // Any non-zero byte is true, alone and in a list.
    EXPECT_EQ(tagged(3, [](ByteVec& v) { v.push_back(7); }), Value(true));
    // The list starts with its count as four bytes, here 2, followed by one byte for each element.
    EXPECT_EQ(tagged(8, [](ByteVec& v) { putU32(v, 2), v.push_back(0), v.push_back(9); }),
              Value(BoolList { false, true }));
    // Tag 18 date-time with a finer part is cut to whole milliseconds.
    EXPECT_EQ(tagged(18, [](ByteVec& v) { putF64(v, 43200123.456), v.push_back(1); }), Value(DateTime::utc(43200123)));
    // Bytes after the value inside the payload are skipped.
    EXPECT_EQ(tagged(0, [](ByteVec& v) { v.insert(v.end(), { 0xAA, 0xBB }); }), Value());
}

TEST(FrameCodec, IntegersKeepPrecisionUpTo2To53)
{
    for (std::int64_t n : { std::int64_t(0), std::int64_t(-1), (std::int64_t(1) << 53), -(std::int64_t(1) << 53) }) {
        const Value v(n);
        EXPECT_EQ(decodeOne(encodeOne(Key(0), &v)).value, v) << n;
    }
    // Integers are stored as doubles, which cannot hold 2^53 + 1, so it comes back as a
    // neighbouring number. The encoder does not refuse it; callers that need larger integers
    // exactly must use BigInt.
    const Value beyond((std::int64_t(1) << 53) + 1);
    EXPECT_NE(decodeOne(encodeOne(Key(0), &beyond)).value, beyond);
}

// Length and checksum are right in each case, so the error comes from the content alone. It must
// be thrown by next() itself, during the scan, and not only later when a value is read.
TEST(FrameCodec, SoundFramesWithUndecodableContentThrow)
{
    const ByteVec cases[] = {
        frame(ByteVec { 2, 0, 0, 0, 0 }, { 0 }), // key kind 2
        frame(intKey(0), { 12 }), // tag 12 is not ours
        frame(intKey(0), { 19 }), // unassigned tag
        frame(intKey(0), { 4, 2, 0, 0, 0, 0xC3, 0x28 }), // bad UTF-8
        frame(intKey(0), { 4, 9, 0, 0, 0, 'a' }), // string runs past the payload
        frame(ByteVec { 1, 5, 'a', 'b' }, {}), // key runs past the payload
        frame(intKey(0), { 17, 2, '4', 'x' }), // big integer that is no number
    };
    for (const ByteVec& bytes : cases) {
        FrameScanner scanner(bytes.data(), bytes.size());
        DecodedFrame f;
        EXPECT_THROW(scanner.next(f), CorruptFrameError);
    }
}

TEST(FrameCodec, WriterRejectsWhatCouldNotBeReadBack)
{
    const Value badString(std::string("\xFF"));
    // The bad text is the second element, so a valid first one must not let the list through.
    const Value badList(StringList { "ok", "\xC0\x80" });
    FrameEncoder enc;
    EXPECT_THROW(enc.add(Key(0), &badString), Error);
    EXPECT_THROW(enc.add(Key(0), &badList), Error);
    EXPECT_EQ(enc.size(), 0u); // nothing half-written stays in the buffer
    // Key text has a one-byte length, so 255 bytes is the longest and 256 must fail. Integer keys
    // fill four unsigned bytes, which puts -1 and 2^32 just outside the range and 4294967295 just
    // inside.
    EXPECT_THROW(Key(std::string(256, 'a')), Error);
    EXPECT_THROW(Key(std::string("\xED\xA0\x80")), Error); // a surrogate
    EXPECT_THROW(Key(-1), Error);
    EXPECT_THROW(Key(std::int64_t(1) << 32), Error);
    EXPECT_NO_THROW(Key(std::string(255, 'a')));
    EXPECT_NO_THROW(Key(4294967295u));
}

TEST(FrameCodec, EncodeBufferGrowsToPowerOfTwoOfTwiceTheNeed)
{
    FrameEncoder enc;
    EXPECT_EQ(enc.capacity(), 4096u);
    const Value big(Bytes(5000, 1));
    enc.add(Key(0), &big);
    // A buffer of 8192 would already hold this frame, so reaching 16384 shows that the need is
    // doubled before it is rounded up.
    EXPECT_EQ(enc.capacity(), 16384u); // about 5000 needed, twice that rounds up to 2^14
}

TEST(KeyOrder, IntegersFirstThenStringsByUtf16CodeUnits)
{
    // Integers compare as numbers, so 2 precedes 10. U+1F600 precedes U+E000 because its first
    // code unit, D83D, is smaller; comparing the UTF-8 bytes would put it last, as F0 is above EE
    // and EF.
    const std::vector<Key> sorted = {
        Key(0),
        Key(2),
        Key(10),
        Key(4294967295u),
        Key(""),
        Key("A"),
        Key("B"),
        Key("a"),
        Key("ab"),
        Key("\xC3\xA9"), // U+00E9
        Key("\xF0\x9F\x98\x80"), // U+1F600, surrogates D83D DE00
        Key("\xEE\x80\x80"), // U+E000
        Key("\xEF\xBF\xBF"), // U+FFFF
    };
    std::vector<Key> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, sorted);
}
