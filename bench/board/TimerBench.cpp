// The work timer of a team row whose time log holds 1,000,000 entries (a start and a stop every
// few minutes over ten years) in a real box file, driven through the board's timers.
//   Press:   one press on the button: the append to the log, the status in the row and in the
//            team collection, and the status post started (to a closed port, not waited for).
//   Restore: the rebuild from the log at creation and after a wake-up (read on a worker and
//            awaited), with a reset 10 entries
//            before the end of the log, and with no reset anywhere (the walk goes through the
//            whole log).
#include "core/Api/Api.h"
#include "core/async/BlockingWait.h"
#include "support/ManualClock.h"
#include "gui/models/BoardTimers.h"
#include "core/records/SettingsApp.h"
#include "core/models/StoredTimeLogBox.h"
#include "core/models/TeamDataCore.h"
#include "core/models/TimeLogger.h"

#include <boxstore/BoxStore.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kEntries = 1'000'000;
const QDateTime kFirst(QDate(2015, 1, 1), QTime(0, 0));

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<ManualClock> clock;

    Fixture()
    {
        boxstore::BoxStore::instance().init(dir.path().toStdString());
        SettingsApp::initAt(dir.filePath(QStringLiteral("benchly.ini")));
        Api::setServerHost(QStringLiteral("127.0.0.1:1")); // refused at once
        clock = std::make_unique<ManualClock>(kFirst.addDays(3653));
    }

    // A team whose log holds kEntries alternating starts and stops, every 5 minutes, with a
    // reset at resetAt (none when resetAt is past the end).
    std::shared_ptr<TeamComplex> team(const QString& hash, std::uint32_t resetAt)
    {
        const Team team { hash, hash, QString() };
        const std::shared_ptr<boxstore::Box> box = TimeLogger::instance().getOrCreateBoxTeam(team);
        std::vector<std::pair<boxstore::Key, boxstore::Value>> batch;
        for (std::uint32_t key = 0; key < kEntries; ++key) {
            const int status = key == resetAt ? 3 : (key % 2 == 0 ? 1 : 2);
            batch.emplace_back(boxstore::Key(key), StoredTimeLogBox::toValue(status, kFirst.addSecs(300LL * key)));
            if (batch.size() == 50'000) {
                box->putAll(batch);
                batch.clear();
            }
        }
        box->putAll(batch);
        auto record = std::make_shared<TeamComplex>(team, QList<User> { User {} }, benchly::StatusCode::None,
                                                    benchly::StatusCode::None);
        TeamDataCore::instance().teams->insert(hash, record);
        return record;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

const std::shared_ptr<TeamComplex>& resetNearEnd()
{
    static const auto record = fixture().team(QStringLiteral("resetNearEnd"), kEntries - 10);
    return record;
}

const std::shared_ptr<TeamComplex>& noReset()
{
    static const auto record = fixture().team(QStringLiteral("noReset"), kEntries);
    return record;
}

void BM_Press(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString hash = noReset()->team.teamHash;
    BoardTimers timers;
    timers.setTeams({ noReset() });
    blockingWait(timers._restoreLastStateTimer(hash));
    for (auto _ : state) {
        timers._clickTimer(hash);
        state.PauseTiming();
        f.clock->advanceMs(1000);
        QCoreApplication::processEvents(); // the refused status posts end here
        state.ResumeTiming();
    }
    state.counters["entries"]
        = static_cast<double>(StoredTimeLogBox(TimeLogger::instance().getOrCreateBoxTeam(noReset()->team)).length());
}
BENCHMARK(BM_Press)->Unit(benchmark::kMicrosecond);

void restore(benchmark::State& state, const std::shared_ptr<TeamComplex>& record)
{
    fixture();
    BoardTimers timers;
    timers.setTeams({ record });
    for (auto _ : state)
        blockingWait(timers._restoreLastStateTimer(record->team.teamHash));
    benchmark::DoNotOptimize(timers.timer(record->team.teamHash)->buttonText());
}

void BM_Restore_ResetNearEnd(benchmark::State& state) { restore(state, resetNearEnd()); }
BENCHMARK(BM_Restore_ResetNearEnd)->Unit(benchmark::kMicrosecond);

void BM_Restore_NoReset(benchmark::State& state) { restore(state, noReset()); }
BENCHMARK(BM_Restore_NoReset)->Unit(benchmark::kMillisecond);

} // namespace
