/*
 * Replays a box file into memory and collects its live entries and counters. A replay that stops
 * early is recorded in the result, not thrown, so the entries before the stop stay available.
 */
#include "boxstore/ReadOnlyBox.h"

#include "boxstore/Codec.h"
#include "boxstore/Env.h"
#include "boxstore/Error.h"
#include "boxstore/Index.h"

namespace boxstore {

ReadOnlyBox ReadOnlyBox::read(File& file)
{
    ReadOnlyBox box;
    BoxState state;
    const Replay replay = replayFile(file, state, false);
    box.fileSize = replay.fileSize;
    box.frames = replay.frames;
    if (!replay.complete) {
        box.badOffset = replay.image.size();
        box.badReason = replay.stopReason;
    }
    box.obsoleteFrames = state.obsolete;
    box.autoIncrement = state.autoIncrement;
    box.entries.reserve(state.index.size());
    for (std::size_t i = 0; i < state.index.size(); ++i) {
        Key key = state.index.keyAt(i);
        // Needs the key intact, so key is moved into entries only afterwards; replay.image must
        // live until this loop ends.
        Value value = state.valueOf(key, state.index.entryAt(i), replay.image);
        box.entries.emplace_back(std::move(key), std::move(value));
    }
    return box;
}

ReadOnlyBox ReadOnlyBox::read(Env& env, const std::string& path)
{
    std::unique_ptr<File> file = env.openRead(path);
    return read(*file);
}

} // namespace boxstore
