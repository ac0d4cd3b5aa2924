/*
 * Gives the box tests a private folder, a store and file operations that can be made to fail. The
 * store opens its files through FaultEnv, which wraps the real ones in FaultFile; a write there
 * first asks the shared FaultEnv whether to fail. The fixture's own file helpers go straight to
 * the disk and never trigger a fault.
 */
#include "BoxTestSupport.h"

#include "boxstore/Error.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace boxtest {

namespace {

class FaultFile : public boxstore::File {
public:
    FaultFile(FaultEnv& env, std::unique_ptr<boxstore::File> inner)
        : env_(env)
        , inner_(std::move(inner))
    { }

    std::size_t read(std::uint64_t offset, void* buf, std::size_t n) override { return inner_->read(offset, buf, n); }
    void write(const void* data, std::size_t n) override
    {
        // Asked once per write, because the call itself counts down. A failing write first passes
        // on up to shortWriteBytes bytes, limited to n: with 20 set, a 14-byte write lands whole
        // and still throws.
        if (env_.faultNow()) {
            const std::size_t part = std::min(env_.shortWriteBytes, n);
            if (part > 0)
                inner_->write(data, part);
            throw boxstore::Error("Injected write failure");
        }
        inner_->write(data, n);
    }
    void seek(std::uint64_t position) override { inner_->seek(position); }
    std::uint64_t position() const override { return inner_->position(); }
    std::uint64_t size() override { return inner_->size(); }
    // Truncation is never made to fail, so a box can still cut off the remains of a failed write.
    void truncate(std::uint64_t size) override { inner_->truncate(size); }
    void sync() override { inner_->sync(); }
    void close() override { inner_->close(); }

private:
    // Must outlive the file. The countdown is shared by the files of one environment, so writes to
    // data and compaction files count together.
    FaultEnv& env_;
    std::unique_ptr<boxstore::File> inner_;
};

} // namespace

// Negative means off, 0 fails this write, n lets n more through. Starting at 1, the calls give
// false, true, then false again, as firing switches it off.
bool FaultEnv::faultNow()
{
    if (writesBeforeFault < 0)
        return false;
    if (writesBeforeFault == 0) {
        writesBeforeFault = -1;
        return true;
    }
    --writesBeforeFault;
    return false;
}

std::unique_ptr<boxstore::File> FaultEnv::wrap(std::unique_ptr<boxstore::File> file)
{
    return std::make_unique<FaultFile>(*this, std::move(file));
}

std::unique_ptr<boxstore::File> FaultEnv::openRead(const std::string& path) { return wrap(real().openRead(path)); }
std::unique_ptr<boxstore::File> FaultEnv::openAppend(const std::string& path) { return wrap(real().openAppend(path)); }
std::unique_ptr<boxstore::File> FaultEnv::openTruncate(const std::string& path)
{
    return wrap(real().openTruncate(path));
}

void FaultEnv::rename(const std::string& from, const std::string& to)
{
    // Unlike the write fault, this stays on until the test resets it.
    if (failRename)
        throw boxstore::Error("Injected rename failure");
    real().rename(from, to);
}

void BoxFixture::SetUp()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path()
        / ("boxstore-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Clears what an earlier run with the same process id may have left.
    std::filesystem::remove_all(dir);
    store = std::make_unique<boxstore::BoxStore>(env);
    store->init(dir.string());
}

void BoxFixture::TearDown()
{
    // Closes the boxes before their folder is deleted.
    store.reset();
    std::filesystem::remove_all(dir);
}

void BoxFixture::reopenStore()
{
    // Destroys the old store before the new one is built, so its locks are released first. The
    // folder and the fault settings are kept.
    store.reset();
    store = std::make_unique<boxstore::BoxStore>(env);
    store->init(dir.string());
}

std::vector<std::uint8_t> BoxFixture::readFile(const std::string& file) const
{
    // A missing file gives an empty result, just like an empty one.
    std::ifstream in(dir / file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void BoxFixture::writeFile(const std::string& file, const std::vector<std::uint8_t>& bytes) const
{
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> BoxFixture::filesInFolder() const
{
    std::vector<std::string> names;
    if (std::filesystem::exists(dir)) {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    }
    // Directory iteration has no fixed order, and tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace boxtest
