#pragma once

// Every constant of the box file format and of the store's file layout, in one place.

#include <cstddef>
#include <cstdint>

namespace boxstore::format {

// File names: <folder>/<escaped lower-case name><extension>.
inline constexpr const char* kDataExtension = ".bbox";
inline constexpr const char* kCompactionExtension = ".bboxc"; // data extension + "c"
inline constexpr const char* kLockExtension = ".lock";

// Frame: u32 length | key | value | u32 CRC-32 over everything before it.
inline constexpr std::size_t kLengthSize = 4;
inline constexpr std::size_t kChecksumSize = 4;
inline constexpr std::size_t kFrameOverhead = kLengthSize + kChecksumSize; // smallest sound frame
inline constexpr std::size_t kKeyOffset = kLengthSize;

// Keys: one kind byte, then a u32 (integer key) or a u8 length and UTF-8 bytes (string key).
inline constexpr std::uint8_t kKeyInt = 0;
inline constexpr std::uint8_t kKeyString = 1;
inline constexpr std::size_t kIntKeySize = 5;
inline constexpr std::size_t kMaxStringKeyBytes = 255;

// Value tags.
inline constexpr std::uint8_t kTagNull = 0;
inline constexpr std::uint8_t kTagInt = 1; // stored as a double
inline constexpr std::uint8_t kTagReal = 2;
inline constexpr std::uint8_t kTagBool = 3;
inline constexpr std::uint8_t kTagString = 4;
inline constexpr std::uint8_t kTagBytes = 5;
inline constexpr std::uint8_t kTagIntList = 6;
inline constexpr std::uint8_t kTagRealList = 7;
inline constexpr std::uint8_t kTagBoolList = 8;
inline constexpr std::uint8_t kTagStringList = 9;
inline constexpr std::uint8_t kTagList = 10;
inline constexpr std::uint8_t kTagMap = 11;
inline constexpr std::uint8_t kTagLocalDateTime = 16; // read only: ms since epoch, read as local time
inline constexpr std::uint8_t kTagBigInt = 17; // u8 length, ASCII decimal digits
inline constexpr std::uint8_t kTagDateTime = 18; // ms since epoch as double, then 1 byte: 1 = UTC

// Writing.
inline constexpr std::size_t kInitialEncodeBuffer = 4096;

// Compaction: runs when obsolete > kCompactMinObsolete and obsolete / live > kCompactRatio.
inline constexpr std::uint64_t kCompactMinObsolete = 60;
inline constexpr double kCompactRatio = 0.15;
inline constexpr std::size_t kCompactCopyBuffer = 64000;

// Diagnostic lines written to standard error.
inline constexpr const char* kRecoveringMessage = "Recovering corrupted box.";
inline constexpr const char* kRestoringMessage = "Restoring compacted file.";
inline constexpr const char* kCompactEofMessage = "Could not compact box: Unexpected EOF.";

} // namespace boxstore::format
