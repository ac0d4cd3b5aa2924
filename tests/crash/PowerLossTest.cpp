// The box store through simulated power losses: at every changing file operation of a mixed
// workload the power goes, the unsynced rest vanishes, and the box must open holding the state
// after some prefix of the workload, never older than what a flush or a finished compaction
// made durable.

#include "crash/PowerLossEnv.h"

#include "boxstore/BoxStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace boxstore;
using crashtest::PowerLossEnv;
using crashtest::PowerLossError;

namespace {

const std::string kFolder = "/mem/documents";
const std::string kBoxName = "timerLog_team";

Value entry(std::int64_t n)
{
    return Value(List { Value(n % 3 + 1), Value(DateTime::local(1'700'000'000'000 + n * 1000)) });
}

using State = std::map<std::int64_t, std::int64_t>; // key -> entry number

State read(Box& box)
{
    State state;
    for (const Key& key : box.keys()) {
        EXPECT_TRUE(key.isInt());
        const Value value = *box.get(key);
        const auto& list = value.toList();
        const std::int64_t n = list.at(1).toDateTime().msSinceEpoch - 1'700'000'000'000;
        EXPECT_EQ(value, entry(n / 1000));
        state[key.toInt()] = n / 1000;
    }
    return state;
}

struct Op {
    enum Kind {
        Append,
        Replace,
        Remove,
        Flush,
        Compact,
        Reopen
    } kind;
    std::int64_t pick = 0;
};

std::vector<Op> workload(unsigned seed, int length)
{
    std::mt19937 random(seed);
    std::vector<Op> ops;
    for (int i = 0; i < length; ++i) {
        const int roll = std::uniform_int_distribution<int>(0, 99)(random);
        Op op { Op::Append, std::uniform_int_distribution<std::int64_t>(0, 1'000'000)(random) };
        if (roll >= 55 && roll < 80)
            op.kind = Op::Replace;
        else if (roll >= 80 && roll < 88)
            op.kind = Op::Remove;
        else if (roll >= 88 && roll < 93)
            op.kind = Op::Flush;
        else if (roll >= 93 && roll < 97)
            op.kind = Op::Compact;
        else if (roll >= 97)
            op.kind = Op::Reopen;
        ops.push_back(op);
    }
    return ops;
}

// The workload as a program runs it, until it ends or the power goes.
struct WorkloadRun {
    std::vector<State> states { State {} }; // states[i]: after the first i operations
    std::size_t durable = 0; // states[durable] and later states are what may be found
    std::size_t inFlight = 0; // operation running when the power went
    bool lostPower = false;
};

WorkloadRun runWorkload(PowerLossEnv& env, const std::vector<Op>& ops)
{
    WorkloadRun run;
    BoxStore store(env);
    store.init(kFolder);
    std::int64_t next = 0;
    try {
        auto box = store.openBox(kBoxName);
        next = static_cast<std::int64_t>(read(*box).size());
        for (std::size_t i = 0; i < ops.size(); ++i) {
            run.inFlight = i;
            State state = run.states.back();
            const Op& op = ops[i];
            bool compacted = false;
            switch (op.kind) {
            case Op::Append:
                state[box->append(entry(next))] = next;
                ++next;
                break;
            case Op::Replace:
            case Op::Remove:
                if (!state.empty()) {
                    auto it = std::next(state.begin(), static_cast<std::ptrdiff_t>(op.pick % state.size()));
                    const std::int64_t key = it->first;
                    if (op.kind == Op::Replace) {
                        box->put(Key(key), entry(next));
                        it->second = next++;
                    } else {
                        box->remove(Key(key));
                        state.erase(it);
                    }
                    compacted = box->obsoleteFrames() == 0; // the write set off a compaction
                }
                break;
            case Op::Flush:
                box->flush();
                compacted = true;
                break;
            case Op::Compact: {
                // With no obsolete frame a compaction does nothing, and makes nothing durable.
                const bool due = box->obsoleteFrames() > 0;
                box->compact();
                compacted = due && box->obsoleteFrames() == 0;
                break;
            }
            case Op::Reopen:
                store.close(kBoxName);
                box = store.openBox(kBoxName);
                break;
            }
            run.states.push_back(state);
            if (compacted)
                run.durable = i + 1;
        }
        run.inFlight = ops.size();
    } catch (const PowerLossError&) {
        run.lostPower = true;
    }
    return run;
}

// Opens the box after the power came back; an empty string when it holds one of the states
// the run allows, a description of the fault otherwise.
std::string checkAfterPowerLoss(PowerLossEnv& env, const WorkloadRun& run, const std::vector<State>& allStates)
{
    BoxStore store(env);
    store.init(kFolder);
    std::shared_ptr<Box> box;
    try {
        box = store.openBox(kBoxName);
    } catch (const std::exception& e) {
        return std::string("box does not open: ") + e.what();
    }
    const State found = read(*box);
    // The operation under way may have landed: its state comes from the run without a loss.
    const std::size_t last = std::min(run.inFlight + 1, allStates.size() - 1);
    for (std::size_t i = run.durable; i <= last; ++i)
        if (allStates[i] == found)
            return {};
    return "box holds " + std::to_string(found.size()) + " entries, matching no state from operation "
        + std::to_string(run.durable) + " to " + std::to_string(last);
}

int envNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

} // namespace

// Every crash point of many seeded workloads, each tail policy in turn.
TEST(PowerLossTest, EveryCrashPointLeavesAnOpenableBoxWithADurablePrefix)
{
    const int seeds = envNumber("BENCHLY_POWERLOSS_SEEDS", 12);
    const int length = 120;
    long long points = 0;
    for (int seed = 0; seed < seeds; ++seed) {
        const auto ops = workload(static_cast<unsigned>(seed), length);
        PowerLossEnv probe;
        const WorkloadRun whole = runWorkload(probe, ops);
        ASSERT_FALSE(whole.lostPower);
        const long long total = probe.operations();
        for (long long k = 0; k <= total; ++k) {
            PowerLossEnv env;
            env.setCrashAfter(k);
            std::mt19937 random(static_cast<unsigned>(seed * 7919 + k));
            const WorkloadRun run = runWorkload(env, ops);
            env.powerLoss(static_cast<PowerLossEnv::Tail>(k % 3), random);
            const std::string fault = checkAfterPowerLoss(env, run, whole.states);
            ASSERT_EQ(fault, "") << "seed " << seed << ", crash point " << k;
            ++points;

            // The recovered box takes new entries, and a flush keeps them through the next loss.
            {
                BoxStore store(env);
                store.init(kFolder);
                auto box = store.openBox(kBoxName);
                const auto before = box->length();
                box->append(entry(999'999));
                box->flush();
                ASSERT_EQ(box->length(), before + 1);
            }
            env.powerLoss(PowerLossEnv::Tail::Drop, random);
            BoxStore store(env);
            store.init(kFolder);
            auto box = store.openBox(kBoxName);
            ASSERT_EQ(box->valueAt(box->length() - 1), entry(999'999)) << "seed " << seed << ", point " << k;
        }
    }
    std::printf("power-loss points survived: %lld\n", points);
}

class PowerLossCase : public ::testing::Test {
protected:
    std::shared_ptr<Box> open()
    {
        store = std::make_unique<BoxStore>(env);
        store->init(kFolder);
        return store->openBox(kBoxName);
    }
    void powerLoss()
    {
        store.reset();
        env.powerLoss(PowerLossEnv::Tail::Drop, random);
    }

    PowerLossEnv env;
    std::mt19937 random { 1 };
    std::unique_ptr<BoxStore> store;
};

// A new box's data file has a name only once its folder is synced; a flush alone would sync
// bytes of a file that a power loss then takes away.
TEST_F(PowerLossCase, FlushedEntriesOfANewBoxSurvive)
{
    auto box = open();
    box->append(entry(0));
    box->append(entry(1));
    box->flush();
    powerLoss();
    EXPECT_EQ(read(*open()), (State { { 0, 0 }, { 1, 1 } }));
}

// The compacted file replaces the data file by a rename; until the folder is synced a power
// loss undoes it, taking with it what was flushed into the new file afterwards.
TEST_F(PowerLossCase, EntriesFlushedAfterACompactionSurvive)
{
    auto box = open();
    box->append(entry(0));
    box->append(entry(1));
    box->put(Key(0), entry(2));
    box->flush();
    box->compact();
    ASSERT_EQ(box->obsoleteFrames(), 0u);
    box->append(entry(3));
    box->flush();
    powerLoss();
    EXPECT_EQ(read(*open()), (State { { 0, 2 }, { 1, 1 }, { 2, 3 } }));
}

// A finished compaction has written every live entry to a synced file: none of them, synced
// before or not, may be lost afterwards.
TEST_F(PowerLossCase, AFinishedCompactionKeepsEveryEntryItCopied)
{
    auto box = open();
    box->append(entry(0));
    box->flush();
    box->append(entry(1));
    box->put(Key(0), entry(2));
    box->compact();
    powerLoss();
    EXPECT_EQ(read(*open()), (State { { 0, 2 }, { 1, 1 } }));
}
