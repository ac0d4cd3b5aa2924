/*
 * Runs the dump and verify tools on box files written by a real store and checks exit code, output
 * and error text. The fixture supplies the folder, the store and its environment, and run() points
 * a tool at a file through that environment. The dump and verify tests also read the file back,
 * since a tool must leave its bytes as they were.
 */
#include "BoxTestSupport.h"
#include "FrameBytes.h"

#include "boxstore/BoxTools.h"
#include "boxstore/ReadOnlyBox.h"

#include <cstdlib>
#include <ctime>
#include <sstream>

using namespace boxstore;
using namespace boxtest;

namespace {

// Local values show one hour ahead of UTC in these tests.
void useZoneUtcPlusOne()
{
#ifdef _WIN32
    ::_putenv_s("TZ", "CET-1");
    ::_tzset();
#else
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
#endif
}

class BoxToolsTest : public BoxFixture {
protected:
    struct Run {
        int code;
        std::string out;
        std::string err;
    };

    template <class Tool> Run run(Tool tool, const std::string& file)
    {
        std::ostringstream out;
        std::ostringstream err;
        const int code = tool(env, path(file), out, err);
        return { code, out.str(), err.str() };
    }
};

} // namespace

TEST_F(BoxToolsTest, DumpListsLiveEntriesInIndexOrder)
{
    useZoneUtcPlusOne();
    auto box = store->openBox("timerLog_teams");
    // Key 2 below is put and then removed, so a dump that ignored deletion frames would print an
    // extra line.
    box->put("b\"q", Value(Map { { Value("name"), Value("Team") }, { Value(3), Value(Bytes { 1, 2 }) } }));
    box->put(4, Value(List { Value(1), Value(DateTime::local(1700000000000)) }));
    box->put(1, Value(DateTime::utc(1700000000123)));
    box->put(2, Value(List { Value(), Value(true), Value(2.5), Value(IntList { 1, -2 }), Value(StringList { "x" }) }));
    box->remove(2);
    box->put("a", Value(BigInt { "123456789012345678901234567890" }));
    // Stored decimal text may carry leading zeros, which JSON numbers may not.
    box->put("c", Value(List { Value(BigInt { "-0042" }), Value(BigInt { "000" }), Value(BigInt { "-0" }) }));
    const auto before = readFile("timerlog_teams.bbox");

    const Run r = run(dumpBoxFile, "timerlog_teams.bbox");
    EXPECT_EQ(r.code, 0);
    // Integer keys come before string keys. The UTC value ends in Z, while the local one shows
    // 23:13:20, an hour later and without a suffix.
    EXPECT_EQ(r.out,
              "1\t\"2023-11-14T22:13:20.123Z\"\n"
              "4\t[1,\"2023-11-14T23:13:20.000\"]\n"
              "\"a\"\t123456789012345678901234567890\n"
              "\"b\\\"q\"\t{\"name\":\"Team\",\"3\":[1,2]}\n"
              "\"c\"\t[-42,0,-0]\n");
    EXPECT_EQ(readFile("timerlog_teams.bbox"), before);
}

TEST_F(BoxToolsTest, VerifyCountsAndReportsTheFirstBadFrameWithoutRepair)
{
    auto box = store->openBox("v");
    // Only key 0 stays live, with its second value. The 4 frames are more than 1 live plus 2
    // obsolete, so these counts need not add up to the total.
    box->put(0, Value(1));
    box->put(0, Value(2));
    box->put(1, Value(3));
    box->remove(1);

    // Read-only opens need no lock: this works while the box is open.
    Run r = run(verifyBoxFile, "v.bbox");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "frames: 4\nlive keys: 1\nobsolete frames: 2\n");
    store->closeAll();

    const ByteVec sound = readFile("v.bbox");
    // An integer put takes 22 bytes: 4 length, 5 key, 1 tag, 8 number, 4 checksum. Three puts end
    // at 66, where the cut deletion frame starts; the bad tag goes in after the first put, at 22.
    const struct {
        const char* what;
        ByteVec bytes;
        std::uint64_t offset;
    } cases[] = {
        { "cut tail", ByteVec(sound.begin(), sound.end() - 1), 66 },
        { "bad tag", concat({ ByteVec(sound.begin(), sound.begin() + 22), frame(intKey(5), { 14 }), sound }), 22 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("v.bbox", c.bytes);
        r = run(verifyBoxFile, "v.bbox");
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("first bad frame at offset " + std::to_string(c.offset)), std::string::npos) << r.out;
        EXPECT_EQ(run(dumpBoxFile, "v.bbox").code, 0); // dump shows what precedes the damage
        EXPECT_EQ(readFile("v.bbox"), c.bytes);
    }
    EXPECT_EQ(filesInFolder(), std::vector<std::string> { "v.bbox" });
}

TEST_F(BoxToolsTest, UnreadableFileGivesExitOneAndAMessage)
{
    // The dot is the test folder itself: a path that exists but is no file.
    for (const char* file : { "missing.bbox", "." }) {
        SCOPED_TRACE(file);
        std::filesystem::create_directories(dir);
        for (auto tool : { dumpBoxFile, verifyBoxFile }) {
            const Run r = run(tool, file);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("Cannot read"), std::string::npos);
        }
    }
}

TEST(FormatDateTime, LocalAndUtcWithMilliseconds)
{
    useZoneUtcPlusOne();
    // Times before the epoch borrow from the previous second, so -1 gives .999 of the day before.
    EXPECT_EQ(formatDateTime(DateTime::utc(-1)), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(formatDateTime(DateTime::local(0)), "1970-01-01T01:00:00.000");
}
