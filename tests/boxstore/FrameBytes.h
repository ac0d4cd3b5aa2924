#pragma once

// Hand-built frames for tests that need bytes the writer never produces.

#include "boxstore/Codec.h"

#include <cstdint>
#include <vector>

namespace boxtest {

using ByteVec = std::vector<std::uint8_t>;

inline void putU32(ByteVec& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void putF64(ByteVec& b, double d)
{
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof d);
    __builtin_memcpy(&bits, &d, sizeof d);
    putU32(b, static_cast<std::uint32_t>(bits));
    putU32(b, static_cast<std::uint32_t>(bits >> 32));
}

inline ByteVec intKey(std::uint32_t k)
{
    ByteVec b { 0 };
    putU32(b, k);
    return b;
}

// A sound frame (right length and checksum) around the given key and value bytes.
inline ByteVec frame(const ByteVec& key, const ByteVec& value)
{
    ByteVec b;
    putU32(b, static_cast<std::uint32_t>(8 + key.size() + value.size()));
    b.insert(b.end(), key.begin(), key.end());
    b.insert(b.end(), value.begin(), value.end());
    putU32(b, boxstore::crc32Of(b.data(), b.size()));
    return b;
}

inline ByteVec concat(std::initializer_list<ByteVec> parts)
{
    ByteVec out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace boxtest
