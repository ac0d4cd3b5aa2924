/*
 * Keeps a file system in memory and models what a power loss leaves of it. Two things become
 * durable separately: a file's bytes when MemFile::sync copies data to synced, and its name when
 * syncDirectory copies entries from live_ to durable_. Both maps share the same nodes, so a
 * durable name still reaches bytes written later. Changing operations pass through step(), which
 * can stop them at a chosen count; powerLoss() then rebuilds the live state from the durable one.
 */
#include "crash/PowerLossEnv.h"

#include <algorithm>

namespace crashtest {

using boxstore::Error;

namespace {

// Shares ownership of its node, so an open file goes on working after its path is removed or
// renamed. The env is held by reference and must outlive it.
class MemFile : public boxstore::File {
public:
    MemFile(PowerLossEnv& env, std::shared_ptr<PowerLossEnv::Node> node, std::uint64_t position, bool writable)
        : env_(env)
        , node_(std::move(node))
        , position_(position)
        , writable_(writable)
    { }

    std::size_t read(std::uint64_t offset, void* buf, std::size_t n) override
    {
        check();
        if (offset >= node_->data.size())
            return 0;
        const std::size_t got = std::min<std::size_t>(n, node_->data.size() - offset);
        std::copy_n(node_->data.begin() + static_cast<std::ptrdiff_t>(offset), got, static_cast<std::uint8_t*>(buf));
        return got;
    }

    void write(const void* data, std::size_t n) override
    {
        // Misuse is refused before step(), so it does not use up an operation; step() comes before
        // the change, so a stopped write leaves no bytes behind.
        checkWritable();
        env_.step();
        auto& bytes = node_->data;
        // Writes overwrite in place and grow the file only as needed: 5 bytes at position 8 of a
        // 10-byte file make it 13. A gap left by seeking past the end fills with zeros.
        if (bytes.size() < position_ + n)
            bytes.resize(position_ + n);
        std::copy_n(static_cast<const std::uint8_t*>(data), n, bytes.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ += n;
    }

    void seek(std::uint64_t position) override
    {
        check();
        position_ = position;
    }
    std::uint64_t position() const override { return position_; }
    std::uint64_t size() override
    {
        check();
        return node_->data.size();
    }

    void truncate(std::uint64_t size) override
    {
        checkWritable();
        env_.step();
        // The position stays where it was, so a caller that cuts the file must seek before writing
        // on.
        node_->data.resize(size);
    }

    void sync() override
    {
        checkWritable();
        env_.step();
        // Only the contents become durable here. A new file still vanishes in a power loss until
        // its folder is synced too.
        node_->synced = node_->data;
    }

    void close() override { node_.reset(); }

private:
    void check() const
    {
        if (!node_)
            throw Error("File already closed");
    }
    void checkWritable() const
    {
        check();
        if (!writable_)
            throw Error("File opened for reading only");
    }

    PowerLossEnv& env_;
    std::shared_ptr<PowerLossEnv::Node> node_;
    std::uint64_t position_;
    bool writable_;
};

} // namespace

class MemLock : public boxstore::FileLock {
public:
    MemLock(PowerLossEnv& env, std::string path)
        : env_(env)
        , path_(std::move(path))
    { }
    ~MemLock() override { env_.locked_.erase(path_); }

private:
    PowerLossEnv& env_;
    std::string path_;
};

void PowerLossEnv::step()
{
    // With crashAfter_ at 2, two operations succeed and the third throws. From then on each one
    // throws until powerLoss() resets the state; a negative value sets no limit.
    if (crashed_ || (crashAfter_ >= 0 && operations_ >= crashAfter_)) {
        crashed_ = true;
        throw PowerLossError();
    }
    ++operations_;
}

std::string PowerLossEnv::folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void PowerLossEnv::powerLoss(Tail tail, std::mt19937& random)
{
    // Names whose folder was not synced disappear here, and unsynced renames and removals are
    // undone.
    live_ = durable_;
    for (auto& [path, node] : live_) {
        const auto& synced = node->synced;
        auto& data = node->data;
        // An unsynced tail can survive only if the synced bytes are still an unchanged prefix;
        // otherwise the file falls back to its synced contents. With 100 synced bytes of 130,
        // between 0 and 30 extra ones are kept.
        const bool grewFromSynced
            = data.size() > synced.size() && std::equal(synced.begin(), synced.end(), data.begin());
        if (!grewFromSynced || tail == Tail::Drop) {
            data = synced;
            continue;
        }
        const std::size_t extra = data.size() - synced.size();
        const std::size_t kept = std::uniform_int_distribution<std::size_t>(0, extra)(random);
        data.resize(synced.size() + kept);
        if (tail == Tail::Zeros)
            std::fill(data.begin() + static_cast<std::ptrdiff_t>(synced.size()), data.end(), 0);
        // What survived is now on the disk, so a later loss must start from it.
        node->synced = data;
    }
    locked_.clear();
    crashed_ = false;
    crashAfter_ = -1;
}

std::vector<std::uint8_t> PowerLossEnv::contents(const std::string& path) const
{
    auto it = live_.find(path);
    if (it == live_.end())
        throw Error("No such file: " + path);
    return it->second->data;
}

std::unique_ptr<boxstore::File> PowerLossEnv::openRead(const std::string& path)
{
    auto it = live_.find(path);
    if (it == live_.end())
        throw Error("Could not open " + path);
    return std::make_unique<MemFile>(*this, it->second, 0, false);
}

std::unique_ptr<boxstore::File> PowerLossEnv::openAppend(const std::string& path)
{
    auto it = live_.find(path);
    if (it == live_.end()) {
        step();
        it = live_.emplace(path, std::make_shared<Node>()).first;
    }
    return std::make_unique<MemFile>(*this, it->second, it->second->data.size(), true);
}

std::unique_ptr<boxstore::File> PowerLossEnv::openTruncate(const std::string& path)
{
    // Must precede the lookup, which inserts an empty entry for a new path. Clearing touches data
    // only, so the old synced bytes can still come back after a loss.
    step();
    auto& node = live_[path];
    if (!node)
        node = std::make_shared<Node>();
    node->data.clear();
    return std::make_unique<MemFile>(*this, node, 0, true);
}

bool PowerLossEnv::exists(const std::string& path) { return live_.count(path) > 0 || folders_.count(path) > 0; }

void PowerLossEnv::remove(const std::string& path)
{
    step();
    live_.erase(path);
}

void PowerLossEnv::rename(const std::string& from, const std::string& to)
{
    step();
    auto it = live_.find(from);
    if (it == live_.end())
        throw Error("Could not rename " + from + ": no such file");
    // The node is taken out before the erase, which invalidates the iterator. An existing target
    // is replaced.
    auto node = it->second;
    live_.erase(it);
    live_[to] = std::move(node);
}

void PowerLossEnv::createDirectories(const std::string& path)
{
    // Folders are taken to exist durably once made; the store never removes one.
    folders_.insert(path);
}

void PowerLossEnv::syncDirectory(const std::string& path)
{
    step();
    // Old entries go first so that removed or renamed names do not linger. Only files directly in
    // this folder count, so a rename between folders needs both synced.
    for (auto it = durable_.begin(); it != durable_.end();)
        it = folderOf(it->first) == path ? durable_.erase(it) : std::next(it);
    for (const auto& [name, node] : live_)
        if (folderOf(name) == path)
            durable_[name] = node;
}

std::unique_ptr<boxstore::FileLock> PowerLossEnv::lock(const std::string& path)
{
    if (locked_.count(path))
        throw boxstore::LockedError("Box is locked: " + path);
    // The lock file itself carries nothing; it need not survive.
    if (!live_.count(path))
        live_.emplace(path, std::make_shared<Node>());
    locked_.insert(path);
    return std::make_unique<MemLock>(*this, path);
}

} // namespace crashtest
