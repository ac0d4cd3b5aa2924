#pragma once

// The in-memory index of a box: live keys in key order with the place of their frames, the
// auto-increment counter and the obsolete-frame count. Values stay encoded in the box's in-memory
// image of its file and are built when read.

#include "boxstore/BigAllocator.h"
#include "boxstore/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boxstore {

// The bytes of a box file held in memory.
using FileImage = std::vector<std::uint8_t, BigAllocator<std::uint8_t>>;

struct IndexEntry {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

// Integer keys and string keys are kept in two sorted arrays (integers first), which makes
// appending at the end and access by position cheap.
class Index {
public:
    std::size_t size() const { return ints_.size() + strings_.size(); }
    bool empty() const { return size() == 0; }

    const IndexEntry* find(const Key& key) const;
    IndexEntry* find(const Key& key);
    // Inserts or replaces; returns the entry that was replaced.
    std::optional<IndexEntry> put(const Key& key, IndexEntry entry);
    // Removes; returns the removed entry.
    std::optional<IndexEntry> erase(const Key& key);

    Key keyAt(std::size_t i) const;
    const IndexEntry& entryAt(std::size_t i) const;
    IndexEntry& entryAt(std::size_t i);

    void clear();
    void reserveIntKeys(std::size_t n) { ints_.reserve(n); }

private:
    std::vector<std::pair<std::uint32_t, IndexEntry>, BigAllocator<std::pair<std::uint32_t, IndexEntry>>> ints_;
    std::vector<std::pair<std::string, IndexEntry>, BigAllocator<std::pair<std::string, IndexEntry>>> strings_;
};

// The index plus the two counters, and the rule that applies one frame to them.
struct BoxState {
    Index index;
    std::int64_t autoIncrement = -1;
    std::uint64_t obsolete = 0;

    // Applies a frame. Returns what the key held before.
    std::optional<IndexEntry> apply(const Key& key, bool deletion, std::uint64_t offset, std::uint32_t length);
    void reset();
    // The value of a live entry, built from the image of the box's file.
    Value valueOf(const Key& key, const IndexEntry& entry, const FileImage& image) const;
};

class File;

// A box file read whole and replayed into a BoxState.
struct Replay {
    FileImage image; // the bytes read, cut to the sound frames
    std::uint64_t fileSize = 0;
    std::uint64_t frames = 0; // sound frames applied
    bool complete = true; // every byte belonged to a sound frame
    std::string stopReason;
};

// Reads the file and applies its frames up to the first one that is not whole and sound. With
// `strict`, a sound frame whose content cannot be decoded throws CorruptFrameError; otherwise it
// ends the replay like a damaged frame.
Replay replayFile(File& file, BoxState& state, bool strict);

} // namespace boxstore
