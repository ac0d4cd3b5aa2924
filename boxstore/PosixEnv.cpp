// The real file system on POSIX systems: pread/pwrite on descriptors, flock for locks.
#ifndef _WIN32

#include "boxstore/Env.h"
#include "boxstore/Error.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boxstore {

namespace {

// The default argument reads errno at the call, before the message is built. A caller that runs
// another system call first, such as ::close, must save errno and pass it in.
[[noreturn]] void fail(const std::string& what, const std::string& path, int err = errno)
{
    throw Error(what + " " + path + ": " + std::strerror(err));
}

// Owns one descriptor and keeps its own write position, so reads, which carry their own offset,
// never disturb writes. After close() the file operations and seek() throw, while position() still
// answers.
class PosixFile : public File {
public:
    PosixFile(int fd, std::string path, std::uint64_t position)
        : fd_(fd)
        , path_(std::move(path))
        , position_(position)
    { }
    ~PosixFile() override { close(); }

    // Repeats pread until n bytes have arrived or the file ends, so a short count means end of
    // file. With a 10-byte file, read(6, buf, 8) gets 4 bytes, then 0, and returns 4.
    std::size_t read(std::uint64_t offset, void* buf, std::size_t n) override
    {
        check();
        std::size_t done = 0;
        auto* out = static_cast<char*>(buf);
        while (done < n) {
            const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                fail("Could not read", path_);
            }
            if (r == 0)
                break;
            done += static_cast<std::size_t>(r);
        }
        return done;
    }

    void write(const void* data, std::size_t n) override
    {
        check();
        std::size_t done = 0;
        const auto* in = static_cast<const char*>(data);
        while (done < n) {
            const ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(position_));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                fail("Could not write", path_);
            }
            done += static_cast<std::size_t>(r);
            // Moves with each chunk rather than once at the end: if a write of 100 bytes at
            // position 40 fails after 60 of them, position_ is 100, just past what was written.
            position_ += static_cast<std::uint64_t>(r);
        }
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
        struct stat st { };
        if (::fstat(fd_, &st) != 0)
            fail("Could not stat", path_);
        return static_cast<std::uint64_t>(st.st_size);
    }

    // Leaves position_ alone. After cutting 100 bytes to 60, a write without a seek() still lands
    // at 100, and bytes 60 to 99 read as zeros.
    void truncate(std::uint64_t size) override
    {
        check();
        while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
            if (errno != EINTR)
                fail("Could not truncate", path_);
        }
    }

    void sync() override
    {
        check();
        // fdatasync flushes the contents and a changed file size, but may leave out timestamps,
        // which reading the data back does not need.
        if (::fdatasync(fd_) != 0)
            fail("Could not flush", path_);
    }

    void close() override
    {
        if (fd_ >= 0) {
            ::close(fd_);
            // Makes a second close(), or the destructor after a close(), do nothing; by then the
            // same number may belong to another open file.
            fd_ = -1;
        }
    }

private:
    void check() const
    {
        if (fd_ < 0)
            throw Error("File already closed: " + path_);
    }

    int fd_;
    std::string path_;
    std::uint64_t position_;
};

class PosixLock : public FileLock {
public:
    explicit PosixLock(int fd)
        : fd_(fd)
    { }
    ~PosixLock() override
    {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

private:
    int fd_;
};

int openFd(const std::string& path, int flags)
{
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started by exec; one that inherited a
        // lock descriptor could hold the flock after this process died. The mode 0644 matters only
        // with O_CREAT.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail("Could not open", path);
    return fd;
}

class PosixEnv : public Env {
public:
    std::unique_ptr<File> openRead(const std::string& path) override
    {
        return std::make_unique<PosixFile>(openFd(path, O_RDONLY), path, 0);
    }

    std::unique_ptr<File> openAppend(const std::string& path) override
    {
        auto file = std::make_unique<PosixFile>(openFd(path, O_WRONLY | O_CREAT), path, 0);
        // The end is found once, here. O_APPEND would not do instead: on Linux it makes pwrite
        // ignore its offset, which would defeat seek().
        file->seek(file->size());
        return file;
    }

    std::unique_ptr<File> openTruncate(const std::string& path) override
    {
        return std::make_unique<PosixFile>(openFd(path, O_WRONLY | O_CREAT | O_TRUNC), path, 0);
    }

    bool exists(const std::string& path) override
    {
        // Any stat failure, a forbidden folder included, counts as not existing.
        struct stat st { };
        return ::stat(path.c_str(), &st) == 0;
    }

    void remove(const std::string& path) override
    {
        // A file that is already gone counts as deleted.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            fail("Could not delete", path);
    }

    void rename(const std::string& from, const std::string& to) override
    {
        // An existing target is replaced in one step. The new name is sure to survive a power loss
        // only after syncDirectory() on its folder.
        if (::rename(from.c_str(), to.c_str()) != 0)
            fail("Could not rename " + from + " to", to);
    }

    void createDirectories(const std::string& path) override
    {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec)
            throw Error("Could not create folder " + path + ": " + ec.message());
    }

    void syncDirectory(const std::string& path) override
    {
        // An empty path stands for the current folder, since open() refuses an empty name.
        const int fd = openFd(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
        const int r = ::fsync(fd);
        const int err = errno;
        ::close(fd);
        if (r != 0)
            fail("Could not flush folder", path, err);
    }

    std::unique_ptr<FileLock> lock(const std::string& path) override
    {
        // A holder deletes the lock file when it closes. Whoever opened the old file just before
        // that could lock the unlinked file while a third party locks a new one; so after locking,
        // make sure the path still names the file we hold, and start over otherwise.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int fd = openFd(path, O_RDWR | O_CREAT);
            // The lock belongs to this one open of the file, so a second lock() on the path is
            // refused even within the same process. LOCK_NB makes it fail at once instead of
            // waiting.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int err = errno;
                ::close(fd);
                if (err == EWOULDBLOCK || err == EAGAIN)
                    throw LockedError("Box is locked by another process: " + path);
                fail("Could not lock", path, err);
            }
            struct stat held { };
            struct stat named { };
            // The open descriptor keeps the held inode number from being reused, so equal device
            // and inode numbers mean the path still names this very file.
            if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino) {
                if (::ftruncate(fd, 0) != 0) {
                    // An empty lock file is a courtesy only; the lock is what counts.
                }
                return std::make_unique<PosixLock>(fd);
            }
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
        throw LockedError("Could not lock " + path + ": it keeps being replaced");
    }
};

} // namespace

Env& Env::defaultEnv()
{
    // Built on the first call, which the language makes thread-safe, and shared by all callers; it
    // has no fields of its own.
    static PosixEnv env;
    return env;
}

} // namespace boxstore

#endif
