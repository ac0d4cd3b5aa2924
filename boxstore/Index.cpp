/*
 * Keeps the live keys of a box with the places of their frames, and rebuilds them from a file.
 * replayFile reads the file into one image, lets FrameScanner walk it and passes each frame to
 * BoxState::apply, which updates the two key arrays and the counters. Lookups use binary search,
 * so both arrays must stay sorted and free of duplicates. Entries hold offsets into the image,
 * from which valueOf decodes a value on demand.
 */
#include "boxstore/Index.h"

#include "boxstore/Codec.h"
#include "boxstore/Env.h"
#include "boxstore/Error.h"

#include <algorithm>

namespace boxstore {

namespace {

template <class Vec, class K, class Less> auto lowerBound(Vec& v, const K& k, Less less)
{
    return std::lower_bound(v.begin(), v.end(), k, [&](const auto& e, const K& key) { return less(e.first, key); });
}

bool intLess(std::uint32_t a, std::uint32_t b) { return a < b; }
bool stringLess(const std::string& a, const std::string& b) { return compareUtf16(a, b) < 0; }

template <class Vec, class K, class Less>
std::optional<IndexEntry> putInto(Vec& v, const K& k, IndexEntry entry, Less less)
{
    // The comparison is strict, so a key equal to the last one goes on to the search. With keys 1
    // and 5, putting 9 appends, 5 replaces and 3 is inserted before 5.
    if (v.empty() || less(v.back().first, k)) { // appending: the common case
        v.emplace_back(k, std::move(entry));
        return std::nullopt;
    }
    auto it = lowerBound(v, k, less);
    if (it != v.end() && it->first == k) {
        std::optional<IndexEntry> old(std::move(it->second));
        it->second = std::move(entry);
        return old;
    }
    v.emplace(it, k, std::move(entry));
    return std::nullopt;
}

template <class Vec, class K, class Less> std::optional<IndexEntry> eraseFrom(Vec& v, const K& k, Less less)
{
    auto it = lowerBound(v, k, less);
    if (it == v.end() || it->first != k)
        return std::nullopt;
    std::optional<IndexEntry> old(std::move(it->second));
    v.erase(it);
    return old;
}

} // namespace

const IndexEntry* Index::find(const Key& key) const { return const_cast<Index*>(this)->find(key); }

// The pointer is good only until the next put, erase or clear, which may move entries.
IndexEntry* Index::find(const Key& key)
{
    if (key.isInt()) {
        auto it = lowerBound(ints_, key.toInt(), intLess);
        return it != ints_.end() && it->first == key.toInt() ? &it->second : nullptr;
    }
    auto it = lowerBound(strings_, key.toString(), stringLess);
    return it != strings_.end() && it->first == key.toString() ? &it->second : nullptr;
}

std::optional<IndexEntry> Index::put(const Key& key, IndexEntry entry)
{
    if (key.isInt())
        return putInto(ints_, key.toInt(), std::move(entry), intLess);
    return putInto(strings_, key.toString(), std::move(entry), stringLess);
}

std::optional<IndexEntry> Index::erase(const Key& key)
{
    if (key.isInt())
        return eraseFrom(ints_, key.toInt(), intLess);
    return eraseFrom(strings_, key.toString(), stringLess);
}

Key Index::keyAt(std::size_t i) const
{
    if (i < ints_.size())
        return Key(ints_[i].first);
    // The subtraction cannot wrap, since i is at least ints_.size() here. With 3 integer and 2
    // string keys, 4 gives strings_[1] and 5 throws.
    if (i - ints_.size() < strings_.size())
        return Key(strings_[i - ints_.size()].first);
    throw Error("Index " + std::to_string(i) + " out of range (length " + std::to_string(size()) + ")");
}

const IndexEntry& Index::entryAt(std::size_t i) const { return const_cast<Index*>(this)->entryAt(i); }

IndexEntry& Index::entryAt(std::size_t i)
{
    if (i < ints_.size())
        return ints_[i].second;
    if (i - ints_.size() < strings_.size())
        return strings_[i - ints_.size()].second;
    throw Error("Index " + std::to_string(i) + " out of range (length " + std::to_string(size()) + ")");
}

void Index::clear()
{
    ints_.clear();
    strings_.clear();
}

// The obsolete count rises once for each entry replaced or removed: put, put and delete of one key
// give 2. Deleting an absent key changes nothing.
std::optional<IndexEntry> BoxState::apply(const Key& key, bool deletion, std::uint64_t offset, std::uint32_t length)
{
    if (deletion) {
        auto old = index.erase(key);
        if (old)
            ++obsolete;
        return old;
    }
    // The counter starts at -1, so key 0 raises it. Deletion does not lower it: after key 9 is
    // stored and deleted it stays 9.
    if (key.isInt() && static_cast<std::int64_t>(key.toInt()) > autoIncrement)
        autoIncrement = key.toInt();
    auto old = index.put(key, IndexEntry { offset, length });
    if (old)
        ++obsolete;
    return old;
}

Value BoxState::valueOf(const Key& key, const IndexEntry& entry, const FileImage& image) const
{
    return decodeFrameValue(image.data() + entry.offset, entry.length, key);
}

Replay replayFile(File& file, BoxState& state, bool strict)
{
    Replay r;
    r.fileSize = file.size();
    r.image.resize(static_cast<std::size_t>(r.fileSize));
    // The read may return fewer bytes than the size promised, so the image is cut to what arrived.
    r.image.resize(file.read(0, r.image.data(), r.image.size()));

    FrameScanner scanner(r.image.data(), r.image.size());
    state.index.reserveIntKeys(scanner.countIntKeyFrames());
    DecodedFrame frame;
    try {
        while (scanner.next(frame)) {
            state.apply(frame.key, frame.deletion, frame.offset, frame.length);
            ++r.frames;
        }
        r.stopReason = scanner.stopReason();
    } catch (const CorruptFrameError& e) {
        if (strict)
            throw;
        r.stopReason = e.what();
    }
    r.complete = scanner.stopOffset() == r.fileSize;
    // After a short read the scanner reaches the end of its data and gives no reason, though the
    // file was larger.
    if (!r.complete && r.stopReason.empty())
        r.stopReason = "the file ended while being read";
    // Entry offsets stay valid, as only bytes behind the last applied frame are cut.
    r.image.resize(static_cast<std::size_t>(scanner.stopOffset()));
    return r;
}

void BoxState::reset()
{
    index.clear();
    autoIncrement = -1;
    obsolete = 0;
}

} // namespace boxstore
