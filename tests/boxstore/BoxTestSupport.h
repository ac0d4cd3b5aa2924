#pragma once

#include "boxstore/BoxStore.h"
#include "boxstore/Env.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace boxtest {

// Wraps the real file system and lets a test break it: the next data write can fail outright or
// stop after some bytes, and renames can fail.
class FaultEnv : public boxstore::Env {
public:
    // Number of upcoming writes to let through before the fault strikes; negative: no fault.
    int writesBeforeFault = -1;
    // Bytes the faulty write gets onto the disk before it fails (0: none).
    std::size_t shortWriteBytes = 0;
    bool failRename = false;

    std::unique_ptr<boxstore::File> openRead(const std::string& path) override;
    std::unique_ptr<boxstore::File> openAppend(const std::string& path) override;
    std::unique_ptr<boxstore::File> openTruncate(const std::string& path) override;
    bool exists(const std::string& path) override { return real().exists(path); }
    void remove(const std::string& path) override { real().remove(path); }
    void rename(const std::string& from, const std::string& to) override;
    void createDirectories(const std::string& path) override { real().createDirectories(path); }
    void syncDirectory(const std::string& path) override { real().syncDirectory(path); }
    std::unique_ptr<boxstore::FileLock> lock(const std::string& path) override { return real().lock(path); }

    // Called by wrapped files before each write; true when this write must fail.
    bool faultNow();

private:
    static boxstore::Env& real() { return boxstore::Env::defaultEnv(); }
    std::unique_ptr<boxstore::File> wrap(std::unique_ptr<boxstore::File> file);
};

// A fresh folder per test, a store on it (through a FaultEnv), and file helpers.
class BoxFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A second store on the same folder, as a restarted program would have.
    void reopenStore();

    std::string path(const std::string& file) const { return (dir / file).string(); }
    std::vector<std::uint8_t> readFile(const std::string& file) const;
    void writeFile(const std::string& file, const std::vector<std::uint8_t>& bytes) const;
    std::uintmax_t fileSize(const std::string& file) const { return std::filesystem::file_size(dir / file); }
    bool exists(const std::string& file) const { return std::filesystem::exists(dir / file); }
    std::vector<std::string> filesInFolder() const;

    std::filesystem::path dir;
    FaultEnv env;
    std::unique_ptr<boxstore::BoxStore> store;
};

// Captures what the store writes to standard error while alive.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    std::string text() { return done ? out : (done = true, out = ::testing::internal::GetCapturedStderr()); }
    ~StderrCapture() { text(); }

private:
    bool done = false;
    std::string out;
};

} // namespace boxtest
