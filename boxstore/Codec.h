#pragma once

// Encoding and decoding of frames, keys and values.

#include "boxstore/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace boxstore {

// CRC-32 (ISO-HDLC / IEEE 802.3), as zlib computes it.
std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size);

// Collects the frames of one write batch in one buffer. The buffer starts at 4096 bytes and, when
// too small, grows to the smallest power of two not below twice the bytes needed.
class FrameEncoder {
public:
    FrameEncoder();

    // Appends one frame; a missing value makes a deletion frame. Returns the frame's length.
    // Throws Error for a value that cannot be stored (invalid UTF-8, an over-long big integer).
    std::uint32_t add(const Key& key, const Value* value);

    const std::uint8_t* data() const { return buf_.data(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return buf_.size(); }
    void reset() { size_ = 0; }

private:
    friend struct EncodeSink;
    void ensure(std::size_t more);
    std::vector<std::uint8_t> buf_;
    std::size_t size_ = 0;
};

// One sound frame as read from a file; its value stays encoded in the file image.
struct DecodedFrame {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    Key key = Key(0u);
    bool deletion = false;
};

// Walks the frames of a file image. next() returns false at the end of the data or at the first
// frame that is not whole and sound (length below 8, running past the end, checksum mismatch);
// stopOffset() then tells where. Every value is checked without being built: a sound frame whose
// content cannot be decoded throws CorruptFrameError.
class FrameScanner {
public:
    FrameScanner(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    { }

    bool next(DecodedFrame& frame);
    // Upper bound of the integer-keyed frames ahead, from the length fields alone (no checksums).
    std::size_t countIntKeyFrames() const;
    std::uint64_t stopOffset() const { return offset_; }
    bool atEnd() const { return offset_ == size_; }
    // Why the scan stopped before the end; empty at the end.
    const std::string& stopReason() const { return reason_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
    std::string reason_;
};

// Builds the value of a checked, non-deletion frame that starts at `frame`.
Value decodeFrameValue(const std::uint8_t* frame, std::uint32_t length, const Key& key);

} // namespace boxstore
