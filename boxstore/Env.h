#pragma once

// The file-system seam of the store. Every file operation and every lock goes through an Env,
// so tests can wrap the real one and make writes fail, stop short, or cut files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace boxstore {

// An open file. Reads take an explicit offset; writes go to the handle's own position, which
// starts at the end for append handles and at 0 otherwise. All failures throw Error.
class File {
public:
    virtual ~File() = default;

    // Reads up to n bytes at offset into buf; returns how many were read (fewer only at the end).
    virtual std::size_t read(std::uint64_t offset, void* buf, std::size_t n) = 0;
    // Writes all n bytes at the handle's position in one write call, advancing the position.
    virtual void write(const void* data, std::size_t n) = 0;
    // Moves the write position.
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t position() const = 0;
    virtual std::uint64_t size() = 0;
    virtual void truncate(std::uint64_t size) = 0;
    // Forces written bytes to the disk.
    virtual void sync() = 0;
    // Releases the handle; further use throws. Idempotent.
    virtual void close() = 0;
};

// A held exclusive lock on a lock file; released (not deleted) when destroyed.
class FileLock {
public:
    virtual ~FileLock() = default;
};

class Env {
public:
    virtual ~Env() = default;

    // The process-wide real file system.
    static Env& defaultEnv();

    virtual std::unique_ptr<File> openRead(const std::string& path) = 0;
    // Opens for writing at the end, creating the file when missing.
    virtual std::unique_ptr<File> openAppend(const std::string& path) = 0;
    // Creates the file or truncates it to 0 bytes, and opens it for writing.
    virtual std::unique_ptr<File> openTruncate(const std::string& path) = 0;

    virtual bool exists(const std::string& path) = 0;
    virtual void remove(const std::string& path) = 0; // no error when missing
    virtual void rename(const std::string& from, const std::string& to) = 0; // replaces `to`
    virtual void createDirectories(const std::string& path) = 0;
    // Makes the folder's entries (files created, renamed or deleted in it) survive a power
    // loss. Where the platform journals them on its own this does nothing.
    virtual void syncDirectory(const std::string& path) = 0;

    // Creates (or truncates) the file and takes a non-blocking exclusive lock over it. After
    // locking, checks that the path still names the very file that was locked (a closing holder
    // may have deleted it meanwhile) and retries otherwise. Throws LockedError when another
    // holder has it.
    virtual std::unique_ptr<FileLock> lock(const std::string& path) = 0;
};

} // namespace boxstore
