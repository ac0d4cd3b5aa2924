#pragma once

// One open box: an ordered map from keys to values, held in memory and persisted as an
// append-only file of checksummed frames.

#include "boxstore/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace boxstore {

class Env;
class File;
class FileLock;
class BoxStore;

class Box {
public:
    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // The lower-cased name.
    const std::string& name() const { return name_; }
    const std::string& dataPath() const { return dataPath_; }
    bool isOpen() const;

    // Writes. Each call builds one batch, applies it to the index at once, and writes all of its
    // frames with one write. On a failed write the index and the file stay as they were and the
    // error is thrown.
    std::int64_t append(const Value& value); // returns the new integer key
    void put(const Key& key, const Value& value);
    void putAll(const std::vector<std::pair<Key, Value>>& entries);
    void remove(const Key& key); // absent keys write nothing
    void removeAll(const std::vector<Key>& keys);

    // Reads from the in-memory index; no disk access.
    std::optional<Value> get(const Key& key) const;
    bool containsKey(const Key& key) const;
    Key keyAt(std::size_t index) const;
    Value valueAt(std::size_t index) const;
    std::vector<Key> keys() const;
    std::vector<Value> values() const;
    bool isEmpty() const;
    std::size_t length() const;

    // Removes every entry and empties the file; returns how many entries there were.
    std::size_t clear();
    // Forces appended bytes to the disk.
    void flush();
    // Rewrites the file with only the live frames (nothing when no frame is obsolete).
    void compact();
    // Closes the box and deletes its lock file; closing a closed box does nothing. Prefer
    // BoxStore::close / closeAll, which also unregister the name.
    void close();

    // Counters, for tools and tests.
    std::int64_t autoIncrement() const;
    std::uint64_t obsoleteFrames() const;
    std::uint64_t appendPosition() const;

private:
    friend class BoxStore;
    struct Impl;
    // `closed` is told when the box closes (its store lets go of the name).
    Box(Env& env, std::string name, std::string dataPath, const std::string& compactionPath,
        const std::string& lockPath, std::function<void(const Box*)> closed);
    void open();
    void closeLocked();

    std::string name_;
    std::string dataPath_;
    std::function<void(const Box*)> closed_;
    std::unique_ptr<Impl> d_;
    mutable std::mutex mutex_;
};

} // namespace boxstore
