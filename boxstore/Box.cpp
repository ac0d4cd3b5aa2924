/*
 * Keeps an open box as three views that must agree byte for byte: the data file, an in-memory copy
 * of its bytes (image), and an index of offsets into that copy. Puts and removals build a batch
 * and pass it to Impl::write, which encodes it, updates image and index, writes the file once and
 * may then compact. Reads look the key up in the index and decode from the image. Locking happens
 * in Box; Impl takes no lock and expects its caller to hold mutex_, which is not recursive, so a
 * locking method cannot call another.
 */
#include "boxstore/Box.h"

#include "boxstore/Codec.h"
#include "boxstore/Env.h"
#include "boxstore/Error.h"
#include "boxstore/Format.h"
#include "boxstore/Index.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace boxstore {

using namespace format;

struct Box::Impl {
    Impl(Env& env_, std::string dataPath_, std::string compactionPath_, std::string lockPath_)
        : env(env_)
        , compactionPath(std::move(compactionPath_))
        , lockPath(std::move(lockPath_))
        , dataPath(std::move(dataPath_))
        , folder(std::filesystem::path(dataPath).parent_path().string())
    { }

    Env& env;
    std::string compactionPath;
    std::string lockPath;
    // Declared before folder, whose initializer reads it; members are initialised in declaration
    // order, whatever the constructor's list says.
    std::string dataPath;
    std::string folder;
    bool open = false;
    bool compacting = false;
    std::unique_ptr<FileLock> lock;
    std::unique_ptr<File> reader;
    std::unique_ptr<File> writer;
    std::uint64_t appendPosition = 0;
    BoxState state;
    // The data file's bytes, kept in step with it; values are built from here when read.
    FileImage image;
    FrameEncoder encoder;

    // What one key of a batch held before the batch, for undoing it.
    struct Undo {
        Key key;
        std::optional<IndexEntry> previous;
    };

    void requireOpen(const std::string& name) const
    {
        if (!open)
            throw ClosedError("Box " + name + " has already been closed.");
        // Happens when compact() has closed the handles and opening them again threw: the box
        // still counts as open but cannot reach its file.
        if (!reader || !writer)
            throw Error("Box " + name + " lost its data file handles; close and reopen it.");
    }

    // Relies on the writer starting at the end of the file: write() uses appendPosition both as
    // file position and as offset into image.
    void openDataHandles(const std::string& dataPath)
    {
        reader = env.openRead(dataPath);
        writer = env.openAppend(dataPath);
        appendPosition = writer->position();
    }

    void closeHandles()
    {
        if (reader)
            reader->close();
        if (writer)
            writer->close();
        reader.reset();
        writer.reset();
    }

    // Applies and writes one batch; a deletion has no value. Nothing changes when it fails.
    void write(const std::vector<std::pair<Key, const Value*>>& batch)
    {
        if (batch.empty())
            return;
        // All encoding comes before any change to image or state, so a value that cannot be
        // encoded leaves both untouched.
        encoder.reset();
        std::vector<std::uint32_t> lengths;
        lengths.reserve(batch.size());
        for (const auto& [key, value] : batch)
            lengths.push_back(encoder.add(key, value));

        const std::int64_t counterBefore = state.autoIncrement;
        const std::uint64_t obsoleteBefore = state.obsolete;
        image.insert(image.end(), encoder.data(), encoder.data() + encoder.size());
        std::vector<Undo> undo;
        undo.reserve(batch.size());
        // Frames are laid end to end from appendPosition: with it at 100 and lengths 30 and 20,
        // the entries get offsets 100 and 130, and appendPosition becomes 150.
        std::uint64_t offset = appendPosition;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const auto& [key, value] = batch[i];
            undo.push_back(Undo { key, state.apply(key, value == nullptr, offset, lengths[i]) });
            offset += lengths[i];
        }

        try {
            writer->write(encoder.data(), encoder.size());
        } catch (...) {
            // Put the file back as it was (a short write may have left part of the batch) and
            // the index with it.
            try {
                writer->seek(appendPosition);
                writer->truncate(appendPosition);
            } catch (...) { }
            // Newest first, because a batch may hold a key twice: only the oldest record for that
            // key has the entry from before the batch. This runs even when restoring the file
            // failed.
            for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
                if (it->previous)
                    state.index.put(it->key, *it->previous);
                else
                    state.index.erase(it->key);
            }
            image.resize(static_cast<std::size_t>(appendPosition));
            state.autoIncrement = counterBefore;
            state.obsolete = obsoleteBefore;
            throw;
        }
        appendPosition = offset;

        const std::uint64_t d = state.obsolete;
        const std::size_t e = state.index.size();
        // Both the count and its share per live key must be exceeded: 90 obsolete over 300 live
        // keys gives 0.3 to compare with kCompactRatio. With no live keys the count alone decides,
        // avoiding a division by zero.
        if (d > kCompactMinObsolete && (e == 0 || static_cast<double>(d) / static_cast<double>(e) > kCompactRatio)) {
            // The batch is written; a compaction that fails leaves the box as it was and is
            // tried again after the next write, so it must not turn this write into an error.
            try {
                compact();
            } catch (const std::exception& e) {
                std::cerr << e.what() << std::endl;
            }
        }
    }

    // Writes the live frames to a second file, syncs it and renames it over the data file, so the
    // data file is not touched until its replacement is complete.
    void compact()
    {
        const std::string& path = dataPath;
        if (compacting || state.obsolete == 0)
            return;
        compacting = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done { compacting };

        // Live frames in file order.
        std::vector<IndexEntry*> live;
        // The pointers into the index stay usable because nothing adds or removes keys until the
        // offsets have been rewritten through them.
        live.reserve(state.index.size());
        for (std::size_t i = 0; i < state.index.size(); ++i)
            live.push_back(&state.index.entryAt(i));
        // copyFrames() and the image rebuild both walk this order, which is what makes the new
        // offsets match the new file; ascending offsets also keep the reads moving forward.
        std::sort(live.begin(), live.end(),
                  [](const IndexEntry* a, const IndexEntry* b) { return a->offset < b->offset; });

        std::unique_ptr<File> out = env.openTruncate(compactionPath);
        try {
            copyFrames(live, *out);
            out->sync();
            out->close();
        } catch (...) {
            out->close();
            env.remove(compactionPath);
            throw;
        }

        // Open handles could go on referring to the old file after the rename, so they are dropped
        // first and opened again on whichever file the path then names.
        closeHandles();
        try {
            env.rename(compactionPath, path);
        } catch (...) {
            env.remove(compactionPath);
            openDataHandles(path);
            throw;
        }

        FileImage compacted;
        compacted.reserve(static_cast<std::size_t>(appendPosition));
        for (IndexEntry* entry : live) {
            const auto from = image.begin() + static_cast<std::ptrdiff_t>(entry->offset);
            // The old offset has been used for from before this line overwrites it. Live frames of
            // 10 bytes at 40 and 20 bytes at 80 move to offsets 0 and 10, leaving a 30-byte image.
            entry->offset = compacted.size();
            compacted.insert(compacted.end(), from, from + entry->length);
        }
        image = std::move(compacted);
        state.obsolete = 0;
        openDataHandles(path);
        // Until the folder is synced a power loss may undo the rename, and with it every
        // frame that reached only the old file's unsynced tail before the compaction read it.
        env.syncDirectory(folder);
    }

    // Copies each frame's bytes unchanged, reading and writing through 64000-byte buffers.
    void copyFrames(const std::vector<IndexEntry*>& live, File& out)
    {
        std::vector<std::uint8_t> in(kCompactCopyBuffer);
        std::uint64_t inStart = 0;
        std::size_t inSize = 0;
        std::vector<std::uint8_t> pending;
        // pending holds less than one buffer before each insert and gains at most one buffer, so
        // twice the size is never outgrown.
        pending.reserve(kCompactCopyBuffer * 2);
        for (const IndexEntry* entry : live) {
            std::uint64_t from = entry->offset;
            std::uint64_t left = entry->length;
            while (left > 0) {
                // Refills start at the wanted byte, so long runs of obsolete frames are skipped. A
                // frame crossing the buffer end is taken in parts: with 64000 bytes read from 0, a
                // 30-byte frame at 63990 gives 10 bytes, then 20 after a refill at 64000.
                if (from < inStart || from >= inStart + inSize) {
                    inStart = from;
                    inSize = reader->read(from, in.data(), in.size());
                    if (inSize == 0)
                        throw Error(kCompactEofMessage);
                }
                const std::size_t at = static_cast<std::size_t>(from - inStart);
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, inSize - at));
                pending.insert(pending.end(), in.begin() + at, in.begin() + at + n);
                from += n;
                left -= n;
                if (pending.size() >= kCompactCopyBuffer) {
                    out.write(pending.data(), pending.size());
                    pending.clear();
                }
            }
        }
        if (!pending.empty())
            out.write(pending.data(), pending.size());
    }
};

Box::Box(Env& env, std::string name, std::string dataPath, const std::string& compactionPath,
         const std::string& lockPath, std::function<void(const Box*)> closed)
    : name_(std::move(name))
    , dataPath_(std::move(dataPath))
    , closed_(std::move(closed))
    , d_(std::make_unique<Impl>(env, dataPath_, compactionPath, lockPath))
{ }

Box::~Box()
{
    std::lock_guard guard(mutex_);
    closeLocked();
}

void Box::open()
{
    std::lock_guard guard(mutex_);
    Impl& d = *d_;
    try {
        // The lock comes first, so that nothing below touches files another process is using.
        d.lock = d.env.lock(d.lockPath);

        // An existing data file wins over a compaction file beside it, which never got as far as
        // its rename. With only the compaction file left, that one becomes the data file.
        if (d.env.exists(dataPath_)) {
            d.env.remove(d.compactionPath);
        } else if (d.env.exists(d.compactionPath)) {
            std::cerr << kRestoringMessage << std::endl;
            d.env.rename(d.compactionPath, dataPath_);
            d.env.syncDirectory(d.folder);
        } else {
            // A new file's name is only safe once its folder is synced; without that a flush
            // of the box would not keep its entries through a power loss.
            auto created = d.env.openTruncate(dataPath_);
            created->sync();
            created->close();
            d.env.syncDirectory(d.folder);
        }
        d.openDataHandles(dataPath_);

        Replay replay = replayFile(*d.reader, d.state, true);
        d.image = std::move(replay.image);
        // Replaces the position set by openDataHandles(). If the replay keeps 480 bytes of a
        // 500-byte file, the 20-byte tail is cut off and the next frame goes to 480.
        d.appendPosition = d.image.size();
        if (!replay.complete) {
            std::cerr << kRecoveringMessage << std::endl;
            d.writer->truncate(d.appendPosition);
        }
        d.writer->seek(d.appendPosition);
        d.open = true;
    } catch (const LockedError&) {
        d.closeHandles();
        d.lock.reset(); // not ours: leave the other holder's lock file alone
        throw;
    } catch (...) {
        // closeLocked() returns early on a box that is not open, so the flag is set to make it
        // release the handles, the lock file and the lock.
        d.open = true;
        closeLocked();
        throw;
    }
}

bool Box::isOpen() const
{
    std::lock_guard guard(mutex_);
    return d_->open;
}

std::int64_t Box::append(const Value& value)
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    // The counter itself is not changed here. When write() fails it restores the counter, so the
    // next call tries the same number again.
    const std::int64_t next = d_->state.autoIncrement + 1;
    const Key key(next); // throws past the integer key range
    d_->write({ { key, &value } });
    return next;
}

void Box::put(const Key& key, const Value& value)
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    d_->write({ { key, &value } });
}

void Box::putAll(const std::vector<std::pair<Key, Value>>& entries)
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    std::vector<std::pair<Key, const Value*>> batch;
    batch.reserve(entries.size());
    for (const auto& [key, value] : entries)
        batch.emplace_back(key, &value);
    d_->write(batch);
}

void Box::remove(const Key& key) { removeAll({ key }); }

void Box::removeAll(const std::vector<Key>& keys)
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    std::vector<std::pair<Key, const Value*>> batch;
    for (const Key& key : keys) {
        // A key listed twice gets one deletion frame; the index alone cannot tell, as it still
        // holds the key until write() runs.
        const bool pending = std::any_of(batch.begin(), batch.end(), [&](const auto& b) { return b.first == key; });
        if (!pending && d_->state.index.find(key))
            batch.emplace_back(key, nullptr);
    }
    d_->write(batch);
}

std::optional<Value> Box::get(const Key& key) const
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    const IndexEntry* entry = d_->state.index.find(key);
    if (!entry)
        return std::nullopt;
    return d_->state.valueOf(key, *entry, d_->image);
}

bool Box::containsKey(const Key& key) const
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    return d_->state.index.find(key) != nullptr;
}

Key Box::keyAt(std::size_t index) const
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    return d_->state.index.keyAt(index);
}

Value Box::valueAt(std::size_t index) const
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    return d_->state.valueOf(d_->state.index.keyAt(index), d_->state.index.entryAt(index), d_->image);
}

std::vector<Key> Box::keys() const
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    std::vector<Key> out;
    out.reserve(d_->state.index.size());
    for (std::size_t i = 0; i < d_->state.index.size(); ++i)
        out.push_back(d_->state.index.keyAt(i));
    return out;
}

// Same index order as keys(), so positions match as long as no write happens between the two
// calls.
std::vector<Value> Box::values() const
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    std::vector<Value> out;
    out.reserve(d_->state.index.size());
    for (std::size_t i = 0; i < d_->state.index.size(); ++i)
        out.push_back(d_->state.valueOf(d_->state.index.keyAt(i), d_->state.index.entryAt(i), d_->image));
    return out;
}

bool Box::isEmpty() const { return length() == 0; }

std::size_t Box::length() const
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    return d_->state.index.size();
}

std::size_t Box::clear()
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    d_->writer->truncate(0);
    d_->writer->seek(0);
    d_->appendPosition = 0;
    d_->image.clear();
    const std::size_t removed = d_->state.index.size();
    d_->state.reset();
    return removed;
}

void Box::flush()
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    d_->writer->sync();
}

void Box::compact()
{
    std::lock_guard guard(mutex_);
    d_->requireOpen(name_);
    d_->compact();
}

void Box::close()
{
    {
        std::lock_guard guard(mutex_);
        if (!d_->open)
            return;
        closeLocked();
    }
    // Called with mutex_ released. The callback takes the store's mutex, while openBox() holds
    // that mutex when it calls isOpen(), which takes this one; calling under the lock could
    // deadlock two threads.
    if (closed_)
        closed_(this);
}

// The caller holds mutex_. The handles are closed before the lock is given up, so another process
// cannot take the box while this one still has its data file open.
void Box::closeLocked()
{
    Impl& d = *d_;
    if (!d.open)
        return;
    d.open = false;
    d.closeHandles();
    if (d.lock) {
        // Unlink while still holding the lock: whoever locks the old file afterwards sees that
        // the path no longer names it.
        try {
            d.env.remove(d.lockPath);
        } catch (...) { }
        d.lock.reset();
    }
    d.state.reset();
    d.image = {};
}

std::int64_t Box::autoIncrement() const
{
    std::lock_guard guard(mutex_);
    return d_->state.autoIncrement;
}

std::uint64_t Box::obsoleteFrames() const
{
    std::lock_guard guard(mutex_);
    return d_->state.obsolete;
}

std::uint64_t Box::appendPosition() const
{
    std::lock_guard guard(mutex_);
    return d_->appendPosition;
}

} // namespace boxstore
