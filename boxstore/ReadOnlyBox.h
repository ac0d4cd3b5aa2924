#pragma once

// A box file read for inspection: takes no lock, never truncates or repairs, and stops at the
// first bad frame in memory only.

#include "boxstore/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boxstore {

class Env;
class File;

struct ReadOnlyBox {
    // Live entries in index order.
    std::vector<std::pair<Key, Value>> entries;
    std::uint64_t frames = 0; // sound frames before the first bad one
    std::uint64_t obsoleteFrames = 0;
    std::int64_t autoIncrement = -1;
    std::uint64_t fileSize = 0;
    std::optional<std::uint64_t> badOffset; // offset of the first bad frame, if any
    std::string badReason;

    bool isSound() const { return !badOffset; }

    static ReadOnlyBox read(File& file);
    // Throws Error when the file cannot be opened or read.
    static ReadOnlyBox read(Env& env, const std::string& path);
};

} // namespace boxstore
