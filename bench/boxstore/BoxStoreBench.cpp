// Box store against SQLite and raw file I/O: appending time-log entries one call each, opening a
// box of 1,000,000 entries, and compacting a box half of whose frames are obsolete.

#include "boxstore/BigAllocator.h"
#include "boxstore/BoxStore.h"
#include "boxstore/Codec.h"
#include "boxstore/Env.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace boxstore;

namespace {

constexpr int kOpenEntries = 1'000'000;
constexpr std::int64_t kStartMs = 1700000000000;

// Gives a benchmark an empty directory of its own. The library may call a benchmark function
// several times to settle the iteration count, so leftovers are wiped first; the process id keeps
// parallel runs apart.
fs::path benchDir(const std::string& name)
{
    fs::path dir = fs::temp_directory_path() / ("boxstore-bench-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Status cycles through 1, 2, 3 and moments lie one second apart: entry(4) has status 2 and moment
// kStartMs + 4000.
Value entry(std::int64_t i) { return Value(List { Value(1 + i % 3), Value(DateTime::local(kStartMs + i * 1000)) }); }

// The bytes of `count` appended entries, as the box writes them.
std::vector<std::uint8_t> logImage(int count, int firstKey = 0)
{
    std::vector<std::uint8_t> out;
    FrameEncoder enc;
    for (int i = 0; i < count; ++i) {
        // Starting the encoder afresh for each entry gives every entry a frame of its own, as
        // single appends would.
        enc.reset();
        const Value v = entry(i);
        // Only the key is shifted by firstKey: logImage(3, 10) writes keys 10, 11 and 12 with the
        // values of entries 0, 1 and 2.
        enc.add(Key(firstKey + i), &v);
        out.insert(out.end(), enc.data(), enc.data() + enc.size());
    }
    return out;
}

void writeImage(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Owns one connection to a database with the log table. Statements from prepare() belong to the
// caller and must be finalized before this object goes, because sqlite3_close refuses to close a
// connection that still has some.
struct Sqlite {
    sqlite3* db = nullptr;

    explicit Sqlite(const fs::path& file)
    {
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("sqlite open");
        // With a write-ahead log and NORMAL, a commit is not synced to disk on its own, which
        // compares with box appends without a flush.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec(
            "CREATE TABLE IF NOT EXISTS log (k INTEGER PRIMARY KEY, status INTEGER NOT NULL, moment INTEGER NOT NULL)");
    }
    ~Sqlite() { sqlite3_close(db); }

    void exec(const char* sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // Copied before sqlite3_free releases the text.
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg);
        }
    }

    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return st;
    }
};

// --- append: one entry per call ---

// Argument 1: a flush (fdatasync) after every append, what making each press durable at once
// would cost.
void BM_Append_Box(benchmark::State& state)
{
    const fs::path dir = benchDir("append-box");
    const bool synced = state.range(0) != 0;
    BoxStore store;
    store.init(dir.string());
    auto box = store.openBox("timerLog_bench");
    std::int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(box->append(entry(i++)));
        if (synced)
            box->flush();
    }
    state.SetItemsProcessed(state.iterations());
    // The box is closed before its directory is deleted.
    store.closeAll();
    fs::remove_all(dir);
}

void BM_Append_Sqlite(benchmark::State& state)
{
    const fs::path dir = benchDir("append-sqlite");
    {
        Sqlite sql(dir / "log.db");
        sqlite3_stmt* insert = sql.prepare("INSERT INTO log (status, moment) VALUES (?, ?)");
        std::int64_t i = 0;
        for (auto _ : state) {
            // One transaction per row, so each iteration pays for a whole commit, as one append
            // call does.
            sql.exec("BEGIN");
            sqlite3_bind_int64(insert, 1, 1 + i % 3);
            sqlite3_bind_int64(insert, 2, kStartMs + i * 1000);
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error("insert");
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
            sql.exec("COMMIT");
            ++i;
        }
        sqlite3_finalize(insert);
    }
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(dir);
}

// The floor: the same 37-byte frame written with one write call each.
void BM_Append_RawWrite(benchmark::State& state)
{
    const fs::path dir = benchDir("append-raw");
    // The same frame, key 0 included, is written over and over; the file is only written, never
    // opened as a box.
    const std::vector<std::uint8_t> frame = logImage(1);
    const int fd = ::open((dir / "raw.bin").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    for (auto _ : state)
        benchmark::DoNotOptimize(::write(fd, frame.data(), frame.size()));
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(dir);
}

// --- open: 1,000,000 entries into memory ---

void BM_Open1M_Box(benchmark::State& state)
{
    const fs::path dir = benchDir("open-box");
    // The name has to be the file that openBox("timerLog_bench") reads, which is in lower case;
    // the length check below would show a mismatch.
    writeImage(dir / "timerlog_bench.bbox", logImage(kOpenEntries));
    BoxStore store;
    store.init(dir.string());
    for (auto _ : state) {
        auto box = store.openBox("timerLog_bench");
        if (box->length() != kOpenEntries)
            state.SkipWithError("wrong length");
        // Closing is left out of the timing, but has to happen so that the next openBox loads the
        // file again.
        state.PauseTiming();
        store.closeAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOpenEntries);
    fs::remove_all(dir);
}

struct Row {
    std::int64_t key;
    std::int64_t status;
    std::int64_t moment;
};

void BM_Open1M_Sqlite(benchmark::State& state)
{
    const fs::path dir = benchDir("open-sqlite");
    {
        Sqlite sql(dir / "log.db");
        // One transaction around all the inserts keeps the untimed set-up short.
        sql.exec("BEGIN");
        sqlite3_stmt* insert = sql.prepare("INSERT INTO log (k, status, moment) VALUES (?, ?, ?)");
        for (int i = 0; i < kOpenEntries; ++i) {
            sqlite3_bind_int64(insert, 1, i);
            // Status and moment follow the same formulas as entry(), so both stores hold equal
            // data.
            sqlite3_bind_int64(insert, 2, 1 + i % 3);
            sqlite3_bind_int64(insert, 3, kStartMs + std::int64_t(i) * 1000);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sql.exec("COMMIT");
        // Moves the rows from the write-ahead log into the database file, so the timed part reads
        // them from there.
        sql.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    for (auto _ : state) {
        // Opening and closing the connection are part of the measured time.
        Sqlite sql(dir / "log.db");
        std::vector<Row> rows;
        // k is the table's integer primary key, so rows come out in key order without a sort.
        sqlite3_stmt* select = sql.prepare("SELECT k, status, moment FROM log ORDER BY k");
        while (sqlite3_step(select) == SQLITE_ROW)
            rows.push_back(
                { sqlite3_column_int64(select, 0), sqlite3_column_int64(select, 1), sqlite3_column_int64(select, 2) });
        sqlite3_finalize(select);
        if (rows.size() != kOpenEntries)
            state.SkipWithError("wrong length");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kOpenEntries);
    fs::remove_all(dir);
}

// The floor: read the same bytes into memory (a buffer on huge pages, as the box uses).
void BM_Open1M_RawRead(benchmark::State& state)
{
    const fs::path dir = benchDir("open-raw");
    const fs::path file = dir / "raw.bin";
    writeImage(file, logImage(kOpenEntries));
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        // Allocated inside the loop, so the cost of getting fresh memory counts too.
        std::vector<std::uint8_t, BigAllocator<std::uint8_t>> bytes(fs::file_size(file));
        std::size_t done = 0;
        while (done < bytes.size()) {
            // pread may return less than asked for, so done serves as both the file offset and the
            // write position until the buffer is full. End of file or an error ends the loop.
            const ssize_t r = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (r <= 0)
                break;
            done += static_cast<std::size_t>(r);
        }
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kOpenEntries);
    fs::remove_all(dir);
}

// --- compaction: half of the frames obsolete ---

void BM_Compact_Box(benchmark::State& state)
{
    // Number of keys that survive: 500,000 live keys mean an image of 1,000,000 frames.
    const int live = static_cast<int>(state.range(0));
    const fs::path dir = benchDir("compact-box");
    // Every key written twice: the first frames are obsolete.
    std::vector<std::uint8_t> image = logImage(live);
    const std::vector<std::uint8_t> again = logImage(live);
    image.insert(image.end(), again.begin(), again.end());
    BoxStore store;
    store.init(dir.string());
    for (auto _ : state) {
        // Compaction rewrites the file, so every iteration puts the full image back and reopens
        // the box, both untimed.
        state.PauseTiming();
        writeImage(dir / "timerlog_bench.bbox", image);
        auto box = store.openBox("timerLog_bench");
        state.ResumeTiming();
        box->compact();
        state.PauseTiming();
        // The second pass repeats the same keys and values, so the two halves have equal size and
        // a compacted file must be exactly half the image.
        if (box->obsoleteFrames() != 0 || fs::file_size(dir / "timerlog_bench.bbox") != image.size() / 2)
            state.SkipWithError("compaction did not happen");
        store.closeAll();
        state.ResumeTiming();
    }
    // Counts every frame in the image, obsolete ones included: live * 2.
    state.SetItemsProcessed(state.iterations() * live * 2);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
    fs::remove_all(dir);
}

} // namespace

BENCHMARK(BM_Append_Box)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// No unit is set here or on the raw write, so both report in the library's default nanoseconds,
// while the box appends report microseconds.
BENCHMARK(BM_Append_Sqlite);
BENCHMARK(BM_Append_RawWrite);
// A fixed count of five, since each iteration loads a million entries.
BENCHMARK(BM_Open1M_Box)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Open1M_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Open1M_RawRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Compact_Box)->Arg(500'000)->Arg(1'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
