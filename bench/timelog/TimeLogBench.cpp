// getStat over long time logs kept in real box files.
//   TenYearsDaily: 3,652 days, each 09:00 start, 12:00 stop, 13:00 start, 17:30 reset
//                  (14,608 entries); the period is the whole ten years.
//   MillionEntries: 1,000,000 entries over the same ten years (a start and a stop every few
//                  minutes all day long); the period is the whole log, or the default last week.
//   *_ColdOffsets:  the same with the cache of local-time offsets emptied before every iteration.
// The logs are written once per process; every iteration runs a full getStat on the open box.
#include "core/time/LocalOffsetCache.h"
#include "support/ManualClock.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TimeLogger.h"

#include <boxstore/BoxStore.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const QDate kFirstDay(2015, 1, 1);
const QDate kLastDay(2024, 12, 31);

struct Fixture {
    QTemporaryDir dir;
    boxstore::BoxStore store;
    std::unique_ptr<TimeLogger> logger;
    std::unique_ptr<ManualClock> clock;

    Fixture()
    {
        store.init(dir.path().toStdString());
        logger = std::make_unique<TimeLogger>(store);
        clock = std::make_unique<ManualClock>(QDateTime(kLastDay, QTime(18, 0)));
    }

    // Writes the entries in batches of one write each.
    void write(const Team& team, const std::vector<std::pair<int, QDateTime>>& entries)
    {
        const std::shared_ptr<boxstore::Box> box = logger->getOrCreateBoxTeam(team);
        std::vector<std::pair<boxstore::Key, boxstore::Value>> batch;
        std::uint32_t key = 0;
        for (const auto& [status, moment] : entries) {
            batch.emplace_back(boxstore::Key(key++), StoredTimeLogBox::toValue(status, moment));
            if (batch.size() == 50'000) {
                box->putAll(batch);
                batch.clear();
            }
        }
        box->putAll(batch);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

const Team& tenYearsTeam()
{
    static const Team team = [] {
        const Team t { QStringLiteral("Ten years"), QStringLiteral("tenyears"), QString() };
        std::vector<std::pair<int, QDateTime>> entries;
        for (QDate day = kFirstDay; day <= kLastDay; day = day.addDays(1)) {
            entries.emplace_back(1, QDateTime(day, QTime(9, 0)));
            entries.emplace_back(2, QDateTime(day, QTime(12, 0)));
            entries.emplace_back(1, QDateTime(day, QTime(13, 0)));
            entries.emplace_back(3, QDateTime(day, QTime(17, 30)));
        }
        fixture().write(t, entries);
        return t;
    }();
    return team;
}

const Team& millionTeam()
{
    static const Team team = [] {
        const Team t { QStringLiteral("Million"), QStringLiteral("million"), QString() };
        const qint64 days = kFirstDay.daysTo(kLastDay) + 1;
        const qint64 perDay = (1'000'000 + days - 1) / days / 2 * 2; // starts and stops, even
        const qint64 step = 86'000'000 / perDay; // milliseconds between events, within one day
        std::vector<std::pair<int, QDateTime>> entries;
        entries.reserve(1'000'000);
        for (QDate day = kFirstDay; entries.size() < 1'000'000; day = day.addDays(1)) {
            const QDateTime midnight = day.startOfDay();
            for (qint64 i = 0; i < perDay && entries.size() < 1'000'000; ++i)
                entries.emplace_back(i % 2 == 0 ? 1 : 2, midnight.addMSecs(200'000 + i * step));
        }
        fixture().write(t, entries);
        return t;
    }();
    return team;
}

// `cold`: the local-time offsets are learnt anew in every iteration, as in a fresh process.
void run(benchmark::State& state, const Team& team, std::optional<QDateTime> end, std::optional<QDateTime> start,
         bool cold = false)
{
    TimeLogger& logger = *fixture().logger;
    std::size_t days = 0;
    for (auto _ : state) {
        if (cold)
            LocalOffsetCache::clear();
        std::optional<TimeStatBatch> batch = logger.getStat(team, end, start);
        days = batch ? batch->statByDay.size() : 0;
        benchmark::DoNotOptimize(batch);
    }
    state.counters["entries"] = static_cast<double>(StoredTimeLogBox(logger.getOrCreateBoxTeam(team)).length());
    state.counters["days"] = static_cast<double>(days);
}

void BM_GetStat_TenYearsDaily(benchmark::State& state)
{
    run(state, tenYearsTeam(), QDateTime(kLastDay, QTime(12, 0)), QDateTime(kFirstDay, QTime(12, 0)));
}
BENCHMARK(BM_GetStat_TenYearsDaily)->Unit(benchmark::kMillisecond);

void BM_GetStat_TenYearsDaily_ColdOffsets(benchmark::State& state)
{
    run(state, tenYearsTeam(), QDateTime(kLastDay, QTime(12, 0)), QDateTime(kFirstDay, QTime(12, 0)), true);
}
BENCHMARK(BM_GetStat_TenYearsDaily_ColdOffsets)->Unit(benchmark::kMillisecond);

void BM_GetStat_MillionEntries_WholeLog(benchmark::State& state)
{
    run(state, millionTeam(), QDateTime(kLastDay.addYears(5), QTime(12, 0)), QDateTime(kFirstDay, QTime(12, 0)));
}
BENCHMARK(BM_GetStat_MillionEntries_WholeLog)->Unit(benchmark::kMillisecond);

void BM_GetStat_MillionEntries_WholeLog_ColdOffsets(benchmark::State& state)
{
    run(state, millionTeam(), QDateTime(kLastDay.addYears(5), QTime(12, 0)), QDateTime(kFirstDay, QTime(12, 0)), true);
}
BENCHMARK(BM_GetStat_MillionEntries_WholeLog_ColdOffsets)->Unit(benchmark::kMillisecond);

void BM_GetStat_MillionEntries_LastWeek(benchmark::State& state)
{
    run(state, millionTeam(), std::nullopt, std::nullopt);
}
BENCHMARK(BM_GetStat_MillionEntries_LastWeek)->Unit(benchmark::kMillisecond);

} // namespace
