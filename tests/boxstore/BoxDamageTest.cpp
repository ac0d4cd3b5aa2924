/*
 * Damages the bytes of a closed box file and checks what the next open makes of them. SetUp writes
 * three frames through a store, closes it and keeps the bytes; most tests alter a copy, write it
 * back and open a new store, so the box must rebuild itself from the file. Broken framing is cut
 * off after the last sound frame, while a bad value tag fails the open and leaves the file
 * untouched. The last tests cover interrupted compaction.
 */
#include "BoxTestSupport.h"
#include "FrameBytes.h"

#include "boxstore/Error.h"
#include "boxstore/Format.h"

using namespace boxstore;
using namespace boxtest;

namespace {

// A box file of three sound frames of 22 bytes each: keys 0, 1, 2 with values 10, 11, 12.
class BoxDamageTest : public BoxFixture {
protected:
    // 4 bytes of length, 5 of integer key, 9 of value and 4 of checksum. Counting from 0, frame n
    // starts at n * 22.
    static constexpr std::size_t kFrame = 22;
    const std::string file = "log.bbox";

    void SetUp() override
    {
        BoxFixture::SetUp();
        auto box = store->openBox("log");
        for (int i = 0; i < 3; ++i)
            box->append(Value(10 + i));
        store->closeAll();
        sound = readFile(file);
        ASSERT_EQ(sound.size(), 3 * kFrame);
    }

    // Opens the damaged file and checks that exactly `frames` whole frames survive, that the file
    // was cut there, and that the next append lands there.
    void expectRecovered(const ByteVec& damaged, std::size_t frames)
    {
        writeFile(file, damaged);
        // The old store may still have this box open, and its openBox would return that box
        // instead of scanning the new bytes.
        reopenStore();
        StderrCapture err;
        auto box = store->openBox("log");
        EXPECT_EQ(err.text(), damaged.size() == frames * kFrame ? "" : std::string(format::kRecoveringMessage) + "\n");
        EXPECT_EQ(box->length(), frames);
        for (std::size_t i = 0; i < frames; ++i)
            EXPECT_EQ(box->get(int(i)), Value(10 + int(i)));
        EXPECT_EQ(fileSize(file), frames * kFrame);
        EXPECT_EQ(box->appendPosition(), frames * kFrame);
        box->put(7, Value(7));
        reopenStore();
        EXPECT_EQ(store->openBox("log")->length(), frames + 1);
        EXPECT_EQ(fileSize(file), (frames + 1) * kFrame);
    }

    ByteVec sound;
};

} // namespace

TEST_F(BoxDamageTest, ShortLengthField)
{
    ByteVec damaged = sound;
    damaged.insert(damaged.end(), { 0x16, 0x00, 0x00 }); // three bytes of a fourth length field
    expectRecovered(damaged, 3);
}

TEST_F(BoxDamageTest, LengthBelowEight)
{
    ByteVec damaged = sound;
    // Low byte of frame 2's length. A frame holds at least its 4-byte length and 4-byte checksum,
    // so 7 cannot be right.
    damaged[kFrame] = 7;
    expectRecovered(damaged, 1);
}

TEST_F(BoxDamageTest, LengthPastTheEnd)
{
    ByteVec damaged = sound;
    // Frame 3 starts at 44, so a length of 23 would end it at 67, one past the 66 bytes present.
    damaged[2 * kFrame] = kFrame + 1;
    expectRecovered(damaged, 2);
}

TEST_F(BoxDamageTest, ChecksumMismatchDropsEverythingAfter)
{
    ByteVec damaged = sound;
    damaged[kFrame + 12] ^= 0x01; // one bit of frame 2's value; frame 3 is sound but lost too
    expectRecovered(damaged, 1);
}

TEST_F(BoxDamageTest, CutTailAtEveryByte)
{
    // Runs from an empty file to the whole one. A cut at 21 keeps 0 frames, at 22 one, at 65 two.
    for (std::size_t cut = 0; cut <= sound.size(); ++cut) {
        SCOPED_TRACE(cut);
        expectRecovered(ByteVec(sound.begin(), sound.begin() + cut), cut / kFrame);
    }
}

TEST_F(BoxDamageTest, BadTagInSoundFrameFailsTheOpenWithoutRepair)
{
    const ByteVec damaged = concat({ ByteVec(sound.begin(), sound.begin() + kFrame), frame(intKey(1), { 13 }),
                                     ByteVec(sound.begin() + 2 * kFrame, sound.end()) });
    writeFile(file, damaged);
    reopenStore();
    EXPECT_THROW(store->openBox("log"), CorruptFrameError);
    EXPECT_FALSE(store->isBoxOpen("log"));
    EXPECT_EQ(readFile(file), damaged);
    EXPECT_EQ(filesInFolder(), std::vector<std::string> { file }); // the lock file went with the failed open
}

TEST_F(BoxDamageTest, CrashDuringCompactionKeepsTheDataFile)
{
    writeFile("log.bboxc", ByteVec(sound.begin(), sound.begin() + kFrame + 5)); // partly written
    reopenStore();
    StderrCapture err;
    auto box = store->openBox("log");
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(box->length(), 3u);
    EXPECT_FALSE(exists("log.bboxc"));
    EXPECT_EQ(readFile(file), sound);
}

TEST_F(BoxDamageTest, CrashBeforeRenameRestoresTheCompactionFile)
{
    writeFile("log.bboxc", sound);
    std::filesystem::remove(dir / file);
    reopenStore();
    StderrCapture err;
    auto box = store->openBox("log");
    EXPECT_EQ(err.text(), std::string(format::kRestoringMessage) + "\n");
    EXPECT_EQ(box->length(), 3u);
    EXPECT_FALSE(exists("log.bboxc"));
    EXPECT_EQ(readFile(file), sound);
}

TEST_F(BoxDamageTest, CompactionMeetingTheEndEarlyLeavesDataFileAlone)
{
    auto box = store->openBox("log");
    box->put(0, Value(1)); // one obsolete frame
    // Live frames start at 22, 44 and 66. Cutting at 44 leaves key 1 readable but not keys 2 and
    // 0.
    std::filesystem::resize_file(dir / file, 2 * kFrame); // cut behind the box's back
    try {
        box->compact();
        FAIL() << "compaction should fail";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), format::kCompactEofMessage);
    }
    EXPECT_EQ(fileSize(file), 2 * kFrame);
    EXPECT_FALSE(exists("log.bboxc"));
    EXPECT_EQ(box->obsoleteFrames(), 1u);
}
