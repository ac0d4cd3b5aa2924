#pragma once

// An in-memory file system that knows what a power loss would keep. Each file remembers the
// bytes it had at its last sync, and each folder the names it had at its last folder sync; a
// simulated power loss drops everything else: unsynced bytes vanish (or, by choice, part of
// them stays, or they turn to zeros), and files created, renamed or deleted since the folder's
// last sync are back as they were.
//
// A crash point is the number of changing operations (writes, truncations, syncs, creations,
// renames, deletions) let through; the next one fails with PowerLossError, and so does every
// later one until powerLoss() brings the machine back up.

#include "boxstore/Env.h"
#include "boxstore/Error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace crashtest {

class PowerLossError : public boxstore::Error {
public:
    PowerLossError()
        : boxstore::Error("power lost")
    { }
};

class PowerLossEnv : public boxstore::Env {
public:
    struct Node {
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> synced;
    };

    // What happens to the bytes written after a file's last sync.
    enum class Tail {
        Drop,
        KeepSome,
        Zeros
    };

    // -1: never fail.
    void setCrashAfter(long long operations) { crashAfter_ = operations; }
    long long operations() const { return operations_; }
    bool crashed() const { return crashed_; }

    // Drops what was not synced, releases every lock and brings the machine back up.
    void powerLoss(Tail tail, std::mt19937& random);

    // Bytes of a file as it is now (throws when missing).
    std::vector<std::uint8_t> contents(const std::string& path) const;

    std::unique_ptr<boxstore::File> openRead(const std::string& path) override;
    std::unique_ptr<boxstore::File> openAppend(const std::string& path) override;
    std::unique_ptr<boxstore::File> openTruncate(const std::string& path) override;
    bool exists(const std::string& path) override;
    void remove(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    void createDirectories(const std::string& path) override;
    void syncDirectory(const std::string& path) override;
    std::unique_ptr<boxstore::FileLock> lock(const std::string& path) override;

    // Counts one changing operation; throws when the crash point is reached or passed.
    void step();

private:
    static std::string folderOf(const std::string& path);

    std::map<std::string, std::shared_ptr<Node>> live_;
    std::map<std::string, std::shared_ptr<Node>> durable_;
    std::set<std::string> folders_;
    std::set<std::string> locked_;
    long long crashAfter_ = -1;
    long long operations_ = 0;
    bool crashed_ = false;
    friend class MemLock;
};

} // namespace crashtest
