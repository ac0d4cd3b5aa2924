// Box-file replay from arbitrary bytes: the replay stops at the first frame that is not whole
// and sound, a sound frame that cannot be decoded is an error (never a crash), every live value
// decodes, and the sound prefix replays again to exactly the same state.

#include "boxstore/Env.h"
#include "boxstore/Error.h"
#include "boxstore/Index.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class BufferFile : public boxstore::File {
public:
    explicit BufferFile(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes))
    { }
    std::size_t read(std::uint64_t offset, void* buf, std::size_t n) override
    {
        if (offset >= bytes_.size())
            return 0;
        const std::size_t got = std::min<std::size_t>(n, bytes_.size() - offset);
        std::memcpy(buf, bytes_.data() + offset, got);
        return got;
    }
    void write(const void*, std::size_t) override { throw boxstore::Error("read only"); }
    void seek(std::uint64_t) override { }
    std::uint64_t position() const override { return 0; }
    std::uint64_t size() override { return bytes_.size(); }
    void truncate(std::uint64_t) override { throw boxstore::Error("read only"); }
    void sync() override { }
    void close() override { }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (bool strict : { true, false }) {
        BufferFile file(std::vector<std::uint8_t>(data, data + size));
        boxstore::BoxState state;
        boxstore::Replay replay;
        try {
            replay = boxstore::replayFile(file, state, strict);
        } catch (const boxstore::Error&) {
            if (!strict)
                std::abort(); // the lenient replay treats undecodable frames as damage
            continue;
        }
        if (replay.image.size() > size)
            std::abort();
        for (std::size_t i = 0; i < state.index.size(); ++i)
            (void)state.valueOf(state.index.keyAt(i), state.index.entryAt(i), replay.image);

        // The sound prefix is a complete file of the same frames and the same state.
        BufferFile prefix(std::vector<std::uint8_t>(replay.image.begin(), replay.image.end()));
        boxstore::BoxState again;
        const boxstore::Replay second = boxstore::replayFile(prefix, again, strict);
        if (!second.complete || second.frames != replay.frames || again.index.size() != state.index.size()
            || again.autoIncrement != state.autoIncrement || again.obsolete != state.obsolete)
            std::abort();
    }
    return 0;
}
