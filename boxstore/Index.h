#pragma once

// The in-memory index of a box: live keys in key order with their values and frames, the
// auto-increment counter and the obsolete-frame count.

#include "boxstore/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boxstore {

struct IndexEntry {
    Value value;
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

private:
    std::vector<std::pair<std::uint32_t, IndexEntry>> ints_;
    std::vector<std::pair<std::string, IndexEntry>> strings_;
};

// The index plus the two counters, and the rule that applies one frame to them.
struct BoxState {
    Index index;
    std::int64_t autoIncrement = -1;
    std::uint64_t obsolete = 0;

    // Applies a frame (no value: deletion). Returns what the key held before.
    std::optional<IndexEntry> apply(const Key& key, std::optional<Value> value, std::uint64_t offset,
                                    std::uint32_t length);
    void reset();
};

} // namespace boxstore
