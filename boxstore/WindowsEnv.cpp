// The real file system on Windows: handles with explicit offsets, LockFileEx for locks.
#ifdef _WIN32

#include "boxstore/Env.h"
#include "boxstore/Error.h"

#include <filesystem>
#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace boxstore {

namespace {

// Converts a path for the wide Windows calls; the narrow ones would read it in the process's code
// page. The first conversion only measures, the second fills the buffer. Invalid UTF-8 throws
// rather than naming some other file.
std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n
        = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        throw Error("Path is not valid UTF-8: " + utf8);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The last error is read at the call, before the message is built. A caller that closes a handle
// first must save the code and pass it in.
[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD err = ::GetLastError())
{
    throw Error(what + " " + path + ": " + std::system_category().message(static_cast<int>(err)));
}

// Lets others open, rename or delete a file while it is open here. lock() relies on this: a second
// process gets past CreateFileW and is turned away by LockFileEx, and a lock file can be deleted
// while it is still held.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE openHandle(const std::string& path, DWORD access, DWORD disposition)
{
    HANDLE h
        = ::CreateFileW(widen(path).c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        fail("Could not open", path);
    return h;
}

// Splits an offset into 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1. The
// handles here are opened without FILE_FLAG_OVERLAPPED, so calls still finish before they return
// and the structure only carries the position.
OVERLAPPED at(std::uint64_t offset)
{
    OVERLAPPED ov {};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

// Owns one handle. position_ serves writes only; reads bring their own offset and leave it alone.
class WindowsFile : public File {
public:
    WindowsFile(HANDLE h, std::string path)
        : h_(h)
        , path_(std::move(path))
    { }
    ~WindowsFile() override { close(); }

    std::size_t read(std::uint64_t offset, void* buf, std::size_t n) override
    {
        check();
        std::size_t done = 0;
        auto* out = static_cast<char*>(buf);
        while (done < n) {
            OVERLAPPED ov = at(offset + done);
            DWORD got = 0;
            // ReadFile counts in a 32-bit DWORD, so large requests go in pieces of at most 1 GiB;
            // 3 GiB takes at least three calls.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            if (!::ReadFile(h_, out + done, want, &got, &ov)) {
                // End of file shows up as this error or as zero bytes read; both end the loop with
                // a short count.
                if (::GetLastError() == ERROR_HANDLE_EOF)
                    break;
                fail("Could not read", path_);
            }
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    void write(const void* data, std::size_t n) override
    {
        check();
        std::size_t done = 0;
        const auto* in = static_cast<const char*>(data);
        while (done < n) {
            OVERLAPPED ov = at(position_);
            DWORD put = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            if (!::WriteFile(h_, in + done, want, &put, &ov))
                fail("Could not write", path_);
            done += put;
            // Follows each piece, so after a failure it stands just past the last bytes written.
            position_ += put;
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
        LARGE_INTEGER size {};
        if (!::GetFileSizeEx(h_, &size))
            fail("Could not stat", path_);
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    void truncate(std::uint64_t size) override
    {
        check();
        // Sets the end by value, without the handle's file pointer. position_ stays as it was, so
        // seek() back before appending to a shortened file.
        FILE_END_OF_FILE_INFO info {};
        info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info))
            fail("Could not truncate", path_);
    }

    void sync() override
    {
        check();
        if (!::FlushFileBuffers(h_))
            fail("Could not flush", path_);
    }

    void close() override
    {
        if (h_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h_);
            // Keeps a later close() or the destructor from closing the same handle value again,
            // which Windows may have given to something else.
            h_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    void check() const
    {
        if (h_ == INVALID_HANDLE_VALUE)
            throw Error("File already closed: " + path_);
    }

    HANDLE h_;
    std::string path_;
    std::uint64_t position_ = 0;
};

class WindowsLock : public FileLock {
public:
    explicit WindowsLock(HANDLE h)
        : h_(h)
    { }
    ~WindowsLock() override
    {
        // The range must equal the one taken in lock(): offset 0 and both length halves MAXDWORD.
        OVERLAPPED ov = at(0);
        ::UnlockFileEx(h_, 0, MAXDWORD, MAXDWORD, &ov);
        ::CloseHandle(h_);
    }

private:
    HANDLE h_;
};

// Tells whether path still names the file behind `held`. A path that cannot be opened counts as
// no, which makes lock() start over.
bool sameFile(HANDLE held, const std::string& path)
{
    HANDLE named
        = ::CreateFileW(widen(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a {};
    BY_HANDLE_FILE_INFORMATION b {};
    // Volume serial number and file index together identify a file. Both handles stay open through
    // the comparison, as an index may be reused once its file is gone.
    const bool same = ::GetFileInformationByHandle(held, &a) && ::GetFileInformationByHandle(named, &b)
        && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
        && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(named);
    return same;
}

class WindowsEnv : public Env {
public:
    std::unique_ptr<File> openRead(const std::string& path) override
    {
        return std::make_unique<WindowsFile>(openHandle(path, GENERIC_READ, OPEN_EXISTING), path);
    }

    std::unique_ptr<File> openAppend(const std::string& path) override
    {
        auto file = std::make_unique<WindowsFile>(openHandle(path, GENERIC_WRITE, OPEN_ALWAYS), path);
        // The end is taken once, here; later writes go to position_, so seek() can still move
        // them.
        file->seek(file->size());
        return file;
    }

    std::unique_ptr<File> openTruncate(const std::string& path) override
    {
        return std::make_unique<WindowsFile>(openHandle(path, GENERIC_WRITE, CREATE_ALWAYS), path);
    }

    bool exists(const std::string& path) override
    {
        // Any failure counts as not existing, and a folder counts as existing.
        return ::GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    void remove(const std::string& path) override
    {
        if (!::DeleteFileW(widen(path).c_str())) {
            const DWORD err = ::GetLastError();
            // A file or folder that is already missing counts as deleted.
            if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)
                fail("Could not delete", path, err);
        }
    }

    void rename(const std::string& from, const std::string& to) override
    {
        // Replaces an existing target, as on POSIX. MOVEFILE_WRITE_THROUGH returns only once the
        // move is on disk, which matters because syncDirectory() does nothing here.
        if (!::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail("Could not rename " + from + " to", to);
    }

    void createDirectories(const std::string& path) override
    {
        std::error_code ec;
        // Built from wide text, since a narrow path would be read in the ANSI code page. A folder
        // that already exists leaves ec clear.
        std::filesystem::create_directories(std::filesystem::path(widen(path)), ec);
        if (ec)
            throw Error("Could not create folder " + path + ": " + ec.message());
    }

    // NTFS journals its folder entries; a folder handle cannot be flushed there.
    void syncDirectory(const std::string&) override { }

    std::unique_ptr<FileLock> lock(const std::string& path) override
    {
        // As on POSIX: after locking, the path must still name the locked file (a closing holder
        // deletes it), otherwise start over.
        for (int attempt = 0; attempt < 100; ++attempt) {
            HANDLE h = ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                const DWORD err = ::GetLastError();
                if (err == ERROR_ACCESS_DENIED) { // being deleted by its last holder
                    ::Sleep(1);
                    // Uses up one of the 100 attempts, so a lasting denial ends the loop instead
                    // of hanging.
                    continue;
                }
                fail("Could not open", path, err);
            }
            OVERLAPPED ov = at(0);
            if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov)) {
                const DWORD err = ::GetLastError();
                ::CloseHandle(h);
                // The lock belongs to the handle, so a second lock() on the path is refused even
                // within the same process.
                if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING)
                    throw LockedError("Box is locked by another process: " + path);
                fail("Could not lock", path, err);
            }
            // On a match WindowsLock takes over h; otherwise h is unlocked and closed below before
            // the next attempt opens the path again.
            if (sameFile(h, path))
                return std::make_unique<WindowsLock>(h);
            OVERLAPPED un = at(0);
            ::UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &un);
            ::CloseHandle(h);
        }
        throw LockedError("Could not lock " + path + ": it keeps being replaced");
    }
};

} // namespace

Env& Env::defaultEnv()
{
    // Built on the first call, which the language makes thread-safe, and shared by all callers.
    static WindowsEnv env;
    return env;
}

} // namespace boxstore

#endif
