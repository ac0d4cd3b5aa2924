#include "boxstore/ReadOnlyBox.h"

#include "boxstore/Codec.h"
#include "boxstore/Env.h"
#include "boxstore/Error.h"
#include "boxstore/Index.h"

namespace boxstore {

ReadOnlyBox ReadOnlyBox::read(File& file)
{
    ReadOnlyBox box;
    box.fileSize = file.size();
    std::vector<std::uint8_t> image(static_cast<std::size_t>(box.fileSize));
    image.resize(file.read(0, image.data(), image.size()));

    BoxState state;
    FrameScanner scanner(image.data(), image.size());
    DecodedFrame frame;
    try {
        while (scanner.next(frame)) {
            state.apply(frame.key, std::move(frame.value), frame.offset, frame.length);
            ++box.frames;
        }
        if (!scanner.atEnd()) {
            box.badOffset = scanner.stopOffset();
            box.badReason = scanner.stopReason();
        } else if (image.size() != box.fileSize) {
            box.badOffset = image.size();
            box.badReason = "the file ended while being read";
        }
    } catch (const CorruptFrameError& e) {
        box.badOffset = scanner.stopOffset();
        box.badReason = e.what();
    }

    box.obsoleteFrames = state.obsolete;
    box.autoIncrement = state.autoIncrement;
    box.entries.reserve(state.index.size());
    for (std::size_t i = 0; i < state.index.size(); ++i)
        box.entries.emplace_back(state.index.keyAt(i), std::move(state.index.entryAt(i).value));
    return box;
}

ReadOnlyBox ReadOnlyBox::read(Env& env, const std::string& path)
{
    std::unique_ptr<File> file = env.openRead(path);
    return read(*file);
}

} // namespace boxstore
