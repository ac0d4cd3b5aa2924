/*
 * Checks a box's promises through a store on a real folder: keys and counter, index order, file
 * names, closing, failed writes and compaction. Many tests compare exact file sizes, because each
 * change appends one frame and the frame sizes are known. They then call reopenStore, which drops
 * the memory state, so the same answers must come back from the file alone. The failure tests arm
 * env, the fixture's fault switch, and must disarm it before going on.
 */
#include "BoxTestSupport.h"

#include "boxstore/Error.h"
#include "boxstore/Format.h"

using namespace boxstore;
using namespace boxtest;

namespace {

Value logEntry(int status, std::int64_t ms) { return Value(List { Value(status), Value(DateTime::local(ms)) }); }

using BoxTest = BoxFixture;

} // namespace

TEST_F(BoxTest, FreshBoxAppendsFromZeroAndSurvivesReopen)
{
    auto box = store->openBox("timerLog_abc");
    EXPECT_TRUE(box->isEmpty());
    EXPECT_EQ(fileSize("timerlog_abc.bbox"), 0u);
    EXPECT_EQ(box->append(logEntry(1, 1700000000000)), 0);
    EXPECT_EQ(box->append(logEntry(2, 1700000360000)), 1);
    // Two frames of 37 bytes: 4 for the length, 5 for the integer key, 24 for the list and 4 for
    // the checksum.
    EXPECT_EQ(fileSize("timerlog_abc.bbox"), 74u);
    EXPECT_TRUE(exists("timerlog_abc.lock"));

    reopenStore();
    EXPECT_FALSE(exists("timerlog_abc.lock"));
    box = store->openBox("timerLog_abc");
    ASSERT_EQ(box->length(), 2u);
    EXPECT_EQ(box->valueAt(1), logEntry(2, 1700000360000));
    EXPECT_EQ(box->get(0), logEntry(1, 1700000000000));
    EXPECT_EQ(box->append(logEntry(3, 1700000400000)), 2);
}

TEST_F(BoxTest, PutNullKeepsTheKeyDeleteRemovesIt)
{
    auto box = store->openBox("b");
    box->put("a", Value(1));
    box->put("a", Value());
    EXPECT_EQ(fileSize("b.bbox"), 20u + 12u); // the null frame carries a 1-byte value
    EXPECT_TRUE(box->containsKey("a"));
    // A stored null and a missing key are different results: here get returns a value that is
    // null, after the removal it returns nullopt.
    EXPECT_EQ(box->get("a"), Value());
    const auto sizeBefore = fileSize("b.bbox");
    box->remove("a");
    EXPECT_FALSE(box->containsKey("a"));
    EXPECT_EQ(box->get("a"), std::nullopt);
    EXPECT_EQ(fileSize("b.bbox"), sizeBefore + 4 + 3 + 4); // a frame with no value
    box->remove("a"); // absent: writes nothing
    box->removeAll({ "x", "y" });
    EXPECT_EQ(fileSize("b.bbox"), sizeBefore + 11);

    reopenStore();
    box = store->openBox("b");
    EXPECT_FALSE(box->containsKey("a"));
    EXPECT_EQ(box->obsoleteFrames(), 2u); // both puts; the deletion frame is not counted
}

TEST_F(BoxTest, CounterNeverGoesBackAfterDeletionsAndReopening)
{
    auto box = store->openBox("log");
    for (int i = 0; i < 5; ++i)
        box->append(Value(i));
    // The put frame of key 4 stays in the file; removal only appends a deletion frame after it.
    box->remove(4);
    EXPECT_EQ(box->append(Value(5)), 5); // deleting the highest key does not lower the counter
    box->removeAll({ 5, 3 });

    reopenStore();
    // Keys 3, 4 and 5 are gone from the index, but nothing was compacted, so the scan still meets
    // the put frame of key 5 and the counter resumes there.
    box = store->openBox("log");
    // The largest integer key in any non-deletion frame still in the file.
    EXPECT_EQ(box->autoIncrement(), 5);
    EXPECT_EQ(box->append(Value(6)), 6);
    box->put(100, Value("x"));
    EXPECT_EQ(box->append(Value(7)), 101);
    box->put("str", Value(1)); // string keys leave the counter alone
    EXPECT_EQ(box->append(Value(8)), 102);
}

TEST_F(BoxTest, ClearEmptiesFileAndRestartsCounter)
{
    auto box = store->openBox("log");
    for (int i = 0; i < 3; ++i)
        box->append(Value(i));
    box->put("k", Value(true));
    // The result counts the entries removed, three integer keys and "k". Unlike remove, clear also
    // resets the counter, so the next append gets key 0.
    EXPECT_EQ(box->clear(), 4u);
    EXPECT_EQ(fileSize("log.bbox"), 0u);
    EXPECT_TRUE(box->isEmpty());
    EXPECT_EQ(box->append(Value("again")), 0);

    reopenStore();
    box = store->openBox("log");
    ASSERT_EQ(box->length(), 1u);
    EXPECT_EQ(box->keyAt(0), Key(0));
}

TEST_F(BoxTest, IndexListsIntegersThenStringsInUtf16Order)
{
    auto box = store->openBox("order");
    box->put("\xEE\x80\x80", Value(1)); // U+E000
    box->put("\xF0\x9F\x98\x80", Value(2)); // U+1F600
    box->put("b", Value(3));
    box->put(7, Value(4));
    box->put(2, Value(5));
    // In UTF-16, U+1F600 begins with the surrogate D83D, which sorts before E000. Comparing the
    // UTF-8 bytes would give the opposite order, as EE is less than F0.
    const std::vector<Key> expected = { Key(2), Key(7), Key("b"), Key("\xF0\x9F\x98\x80"), Key("\xEE\x80\x80") };
    EXPECT_EQ(box->keys(), expected);
    EXPECT_EQ(box->values(), (std::vector<Value> { Value(5), Value(4), Value(3), Value(2), Value(1) }));
    reopenStore();
    EXPECT_EQ(store->openBox("order")->keys(), expected);
}

TEST_F(BoxTest, NamesDifferingInCaseAreOneBox)
{
    auto a = store->openBox("timerLog_Teams");
    auto b = store->openBox("TIMERLOG_teams");
    // Both calls return the same box object, so the two spellings cannot keep separate indexes
    // over one file.
    EXPECT_EQ(a, b);
    EXPECT_TRUE(store->isBoxOpen("timerlog_TEAMS"));
    a->put("h", Value("x"));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string> { "timerlog_teams.bbox", "timerlog_teams.lock" }));
}

TEST_F(BoxTest, NamesNeedingEscapesStayInTheFolder)
{
    // Letters are lowered; letters, digits, underscore and hyphen stay, and the other bytes here
    // become a percent sign with two lower-case hex digits. The percent sign is escaped too, so a
    // name that already looks escaped cannot meet another name's file. Escaping works on bytes:
    // one accented letter of two UTF-8 bytes gives two escapes.
    const struct {
        std::string name;
        std::string file;
    } cases[] = {
        { "timerLog_teams", "timerlog_teams" },
        { "timerLog_ab-C9", "timerlog_ab-c9" },
        { "timerLog_../../etc/x", "timerlog_%2e%2e%2f%2e%2e%2fetc%2fx" },
        { "a\\b:c*d?e\"f<g>h|i", "a%5cb%3ac%2ad%3fe%22f%3cg%3eh%7ci" },
        { "with space.%", "with%20space%2e%25" },
        { "\xC3\xA9", "%c3%a9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapeBoxName(c.name), c.file);
        auto box = store->openBox(c.name);
        box->put(0, Value(1));
        EXPECT_TRUE(exists(c.file + ".bbox"));
        // The box is still open here. Deleting it must also close it and remove its lock file, or
        // the folder would not be empty at the end.
        store->deleteBoxFromDisk(c.name);
        EXPECT_FALSE(exists(c.file + ".bbox"));
    }
    EXPECT_TRUE(filesInFolder().empty());
}

TEST_F(BoxTest, ClosedBoxRefusesUseAndStoreForgetsIt)
{
    auto box = store->openBox("b");
    box->put(1, Value(1));
    store->close("b");
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(store->isBoxOpen("b"));
    EXPECT_FALSE(exists("b.lock"));
    EXPECT_THROW(box->get(1), ClosedError);
    EXPECT_THROW(box->put(1, Value(2)), ClosedError);
    EXPECT_THROW(box->clear(), ClosedError);
    EXPECT_THROW(box->compact(), ClosedError);
    EXPECT_THROW(store->box("b"), Error);
    EXPECT_NO_THROW(box->close());

    auto again = store->openBox("b");
    // The old handle is still held, so its address cannot be reused and the comparison really
    // tells two objects apart.
    EXPECT_NE(again, box);
    EXPECT_EQ(again->get(1), Value(1));
    box->close(); // the old handle must not unregister the new box
    EXPECT_TRUE(store->isBoxOpen("b"));
}

TEST_F(BoxTest, DeleteFromDiskAndCloseAll)
{
    store->openBox("one")->append(Value(1));
    store->openBox("two")->append(Value(2));
    store->deleteBoxFromDisk("one");
    EXPECT_FALSE(store->isBoxOpen("one"));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string> { "two.bbox", "two.lock" }));
    // Closing removes the lock file but keeps the data file, while deleteBoxFromDisk removed both
    // for "one".
    store->closeAll();
    EXPECT_FALSE(store->isBoxOpen("two"));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string> { "two.bbox" }));
    EXPECT_TRUE(store->openBox("one")->isEmpty());
}

TEST_F(BoxTest, StoreNeedsAFolder)
{
    BoxStore fresh(env);
    EXPECT_THROW(fresh.openBox("x"), Error);
    EXPECT_THROW(fresh.init(""), Error);
    // A missing folder is created with its parents.
    fresh.init((dir / "a" / "b").string() + "/");
    fresh.openBox("x")->append(Value(1));
    EXPECT_TRUE(exists("a/b/x.bbox"));
}

// --- failed writes ---

TEST_F(BoxTest, FailedWriteLeavesIndexAndFileAsTheyWere)
{
    // How many bytes reach the file before the write fails: none, part of the length field, or 20.
    // The last leaves 20 of 46 bytes for putAll and 20 of 22 for append, but all 14 of the
    // deletion frame, so even a complete frame must be taken back when its write reports failure.
    for (std::size_t written : { std::size_t(0), std::size_t(3), std::size_t(20) }) {
        SCOPED_TRACE(written);
        auto box = store->openBox("w");
        // The box may hold entries from the previous round; clearing also restarts the counter
        // that the checks below expect at 0.
        box->clear();
        box->put("keep", Value("old"));
        box->append(Value(0));
        const auto bytes = readFile("w.bbox");
        const auto position = box->appendPosition();

        env.shortWriteBytes = written;
        // Makes the very next write fail. Disarming afterwards matters if the operation never
        // wrote, since the fault would then hit a later, unrelated write.
        auto failing = [&](auto write) {
            env.writesBeforeFault = 0;
            EXPECT_THROW(write(), Error);
            env.writesBeforeFault = -1;
        };
        failing([&] { box->putAll({ { "keep", Value("new") }, { "added", Value(1) } }); });
        failing([&] { box->append(Value(1)); });
        failing([&] { box->remove("keep"); });
        EXPECT_EQ(box->get("keep"), Value("old"));
        EXPECT_FALSE(box->containsKey("added"));
        EXPECT_EQ(box->length(), 2u);
        EXPECT_EQ(box->appendPosition(), position);
        EXPECT_EQ(box->obsoleteFrames(), 0u);
        // Key 0 is the highest one stored; the failed append must not use up key 1.
        EXPECT_EQ(box->autoIncrement(), 0);
        EXPECT_EQ(readFile("w.bbox"), bytes);

        // The next write goes where the failed one would have gone.
        EXPECT_EQ(box->append(Value(1)), 1);
        reopenStore();
        box = store->openBox("w");
        EXPECT_EQ(box->length(), 3u);
        EXPECT_EQ(box->get(1), Value(1));
    }
}

TEST_F(BoxTest, BatchReachesTheFileInOneWrite)
{
    auto box = store->openBox("w");
    box->put("a", Value(0));
    const std::function<void()> batches[] = {
        [&] {
            box->putAll({ { "a", Value(1) }, { "b", Value(2) }, { "c", Value(3) } });
        },
        [&] {
            box->removeAll({ "a", "absent", "c" });
        },
    };
    for (const auto& batch : batches) {
        // Proves exactly one write per batch: a second write would throw inside the batch, and
        // with no write at all the following put would succeed.
        env.writesBeforeFault = 1; // one write gets through, the next one fails
        EXPECT_NO_THROW(batch());
        EXPECT_THROW(box->put("x", Value(1)), Error);
        env.writesBeforeFault = -1;
    }
    reopenStore();
    // "a" and "c" were removed by the second batch, and the failed puts of "x" left nothing
    // behind.
    EXPECT_EQ(store->openBox("w")->keys(), std::vector<Key> { Key("b") });
}

// --- compaction ---

TEST_F(BoxTest, CompactionThreshold)
{
    // A box compacts by itself when it has more than 60 obsolete frames and they exceed 0.15 of
    // the live count. Both conditions must hold: 0.15 * 407 is 61.05, so 61 is just too few there.
    const struct {
        int live;
        int obsolete;
        bool compacts;
    } cases[] = {
        { 100, 60, false }, // not more than 60
        { 100, 61, true }, // 61 / 100 > 0.15
        { 500, 70, false }, // 70 / 500 = 0.14
        { 400, 61, true }, // 61 / 400 > 0.15
        { 407, 61, false }, // 61 / 407 < 0.15
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.live) + " live, " + std::to_string(c.obsolete) + " obsolete");
        auto box = store->openBox("c");
        box->clear();
        for (int i = 0; i < c.live; ++i)
            box->append(Value(i));
        // Each put replaces an existing key and so adds one obsolete frame. In the compacting
        // cases the limit is first passed by the last put, which is why the file ends with no
        // obsolete frames at all.
        for (int i = 0; i < c.obsolete; ++i)
            box->put(i % c.live, Value(-i));
        EXPECT_EQ(box->obsoleteFrames(), c.compacts ? 0u : std::uint64_t(c.obsolete));
        EXPECT_EQ(box->length(), std::size_t(c.live));
        // A compacted file holds exactly the live frames.
        EXPECT_EQ(fileSize("c.bbox"), (c.live + (c.compacts ? 0 : c.obsolete)) * 22u);
    }
}

TEST_F(BoxTest, CompactionWithNoLiveKeysLeft)
{
    auto box = store->openBox("c");
    for (int i = 0; i < 61; ++i)
        box->append(Value(i));
    for (int i = 0; i < 60; ++i)
        box->remove(i);
    EXPECT_EQ(box->obsoleteFrames(), 60u);
    // With no live keys the ratio has a zero divisor, and this must still count as over the limit.
    // Deletion frames are not counted, or compaction would have come earlier.
    box->remove(60); // 61 obsolete, 0 live
    EXPECT_EQ(box->obsoleteFrames(), 0u);
    EXPECT_EQ(fileSize("c.bbox"), 0u);
    // The file is empty now, but the open box keeps its counter in memory, so key 60 is not
    // forgotten.
    EXPECT_EQ(box->append(Value(1)), 61);
}

TEST_F(BoxTest, CompactionKeepsLiveFramesInFileOrder)
{
    auto box = store->openBox("c");
    box->put("z", Value(1));
    box->put(5, Value("five"));
    box->put("a", Value(2));
    box->put("z", Value(3)); // replaces the first frame
    box->remove(5); // deletion frame
    const auto before = readFile("c.bbox");
    box->compact();
    EXPECT_EQ(box->obsoleteFrames(), 0u);
    EXPECT_FALSE(exists("c.bboxc"));
    // "a" (frame 3) then "z" (frame 4), bytes copied unchanged.
    const std::size_t putSize = 4 + 3 + 9 + 4;
    // Skips the first "z" frame of 20 bytes and the frame of key 5 with 22, so "a" starts at 42.
    // The 40 bytes from there are the two live frames; the deletion frame at 82 can go because the
    // put it cancels goes too.
    const std::size_t aAt = putSize + (4 + 5 + 1 + 4 + 4 + 4);
    std::vector<std::uint8_t> expected(before.begin() + aAt, before.begin() + aAt + 2 * putSize);
    EXPECT_EQ(readFile("c.bbox"), expected);
    EXPECT_EQ(box->appendPosition(), expected.size());

    // New offsets are right: later writes and a reopen agree.
    box->put("m", Value(4));
    box->compact(); // nothing obsolete: no-op
    reopenStore();
    box = store->openBox("c");
    EXPECT_EQ(box->keys(), (std::vector<Key> { Key("a"), Key("m"), Key("z") }));
    EXPECT_EQ(box->get("z"), Value(3));
    EXPECT_EQ(box->obsoleteFrames(), 0u);
}

TEST_F(BoxTest, FailedCompactionKeepsTheBoxUsable)
{
    auto box = store->openBox("c");
    box->put(1, Value(1));
    box->put(1, Value(2));
    const auto before = readFile("c.bbox");

    env.failRename = true;
    EXPECT_THROW(box->compact(), Error);
    env.failRename = false;
    // The first write of this compaction goes to the new file, so this fails before the rename is
    // reached, whereas the case above fails at the rename itself.
    env.writesBeforeFault = 0;
    EXPECT_THROW(box->compact(), Error);
    env.writesBeforeFault = -1;

    EXPECT_EQ(readFile("c.bbox"), before);
    EXPECT_FALSE(exists("c.bboxc"));
    // The count must survive both failures, or the later compact would find nothing to do.
    EXPECT_EQ(box->obsoleteFrames(), 1u);
    box->put(2, Value(3));
    box->compact();
    reopenStore();
    box = store->openBox("c");
    EXPECT_EQ(box->values(), (std::vector<Value> { Value(2), Value(3) }));
}

TEST_F(BoxTest, FailedAutomaticCompactionDoesNotFailTheWrite)
{
    auto box = store->openBox("c");
    box->append(Value(0));
    env.failRename = true;
    {
        StderrCapture err;
        // With one live key, the 61st put is the first to pass the limit and try the rename. Its
        // value is already stored by then, so the failure goes to stderr instead of to the caller.
        for (int i = 0; i < 61; ++i)
            EXPECT_NO_THROW(box->put(0, Value(i)));
        EXPECT_NE(err.text().find("Injected rename failure"), std::string::npos);
    }
    EXPECT_EQ(box->obsoleteFrames(), 61u);
    EXPECT_EQ(box->get(0), Value(60));
    env.failRename = false;
    // The limit is tested again after this write, with 62 obsolete frames, so a failed attempt
    // needs no separate retry.
    box->put(0, Value(61)); // the next write compacts
    EXPECT_EQ(box->obsoleteFrames(), 0u);
    EXPECT_EQ(fileSize("c.bbox"), 22u);
}
