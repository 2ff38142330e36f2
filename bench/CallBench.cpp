// Every call row beside its floor of the same shape, in each placement, in the same run. The row
// and its floor take turns in blocks of calls, so that both see the machine at the same moments
// and each runs warm; the CPU time of all processes of a side is read around each block.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Baselines.h"
#include "CallRows.h"
#include "ContextSwitches.h"
#include "CpuTime.h"
#include "FloorChain.h"
#include "Latency.h"
#include "Placement.h"
#include "ShapeProbe.h"
#include "SystemUnderBench.h"
#include "TempDir.h"

namespace bench {
namespace {

// The running totals of one contender: the row, its floor or the bare write. Sums are kept rather
// than averages, so that blocks simply add up and report() divides once at the end.
struct Side {
    Latency latency;
    int64_t cpuNs = 0;
    int64_t switches = 0;
    size_t calls = 0;
};

// Adds one block of calls to the side's totals. The counters are cumulative, so the block's cost
// is the difference of the readings around it. A failed call or reading returns false before the
// sums change, though the side's latency may already have been handed earlier calls of the block.
template <typename Fn>
bool runBlock(Side* side, size_t calls, const std::vector<pid_t>& processes, Fn&& fn) {
    // Switches are read outside the CPU-time window, so that reading them costs the side nothing.
    const int64_t switchesBefore = contextSwitchesOf(processes);
    const int64_t before = cpuNsOf(processes);
    for (size_t i = 0; i < calls; ++i) {
        if (!timed(side->latency, fn)) return false;
    }
    const int64_t after = cpuNsOf(processes);
    const int64_t switchesAfter = contextSwitchesOf(processes);
    // -1 marks an unreadable counter; subtracting it would give a plausible but wrong difference,
    // so all four readings are checked first.
    if (before < 0 || after < 0 || switchesBefore < 0 || switchesAfter < 0) return false;
    side->cpuNs += after - before;
    side->switches += switchesAfter - switchesBefore;
    side->calls += calls;
    return true;
}

// Turns the sums into means per call: 60,000 switches over 20,000 calls are reported as 3. A side
// without calls reports 0 instead of dividing by zero. The prefix keeps the sides' counters apart
// in one benchmark state.
void report(benchmark::State& state, Side& side, const std::string& prefix) {
    side.latency.report(state, prefix);
    state.counters[prefix + "samples"] = static_cast<double>(side.calls);
    state.counters[prefix + "cpu_ns"] =
            side.calls == 0 ? 0 : static_cast<double>(side.cpuNs) / static_cast<double>(side.calls);
    state.counters[prefix + "switches"] =
            side.calls == 0 ? 0
                            : static_cast<double>(side.switches) / static_cast<double>(side.calls);
}

// Joins the first count CPUs, or fewer if the list is shorter: {2, 3, 4} with count 2 gives "2,3".
std::string cpuList(const std::vector<int>& cpus, size_t count) {
    std::string text;
    for (size_t i = 0; i < count && i < cpus.size(); ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(cpus[i]);
    }
    return text;
}

// Sets up and measures one row in one placement. The shape comes first because the floor is built
// from it, and everything is pinned before the first timed call. A set-up failure skips the
// benchmark with its reason.
void runCallRow(benchmark::State& state, const CallRow& row, Placement placement) {
    std::string error;
    const CallShape* shape = measuredShape(row, &error);
    if (shape == nullptr) {
        state.SkipWithError(("the call's shape could not be measured: " + error).c_str());
        return;
    }
    SystemUnderBench* system = SystemUnderBench::get();
    if (system == nullptr) {
        state.SkipWithError("composer-host and displayoutputd did not start");
        return;
    }
    // Three CPUs are planned even when the shape has no HAL call, because both programs of the
    // system are pinned below in any case.
    std::optional<CpuPlan> plan = planCpus(placement, 3, &error);
    if (!plan) {
        state.SkipWithError(error.c_str());
        return;
    }
    testsupport::TempDir storeDir;
    FloorChain floor(*shape, storeDir.path());
    DurableWrite bareWrite;
    if (!floor.ok() || (row.durableWrite && !bareWrite.ok())) {
        state.SkipWithError("the floor could not be set up");
        return;
    }

    // Client, service, HAL: the bench's thread and the two programs, and the floor's children in
    // the same places.
    Pinning pinning;
    const std::vector<pid_t> rowProcesses{system->servicePid(), system->composerPid()};
    bool pinned = pinning.pinThisThread(plan->cpus[0]);
    for (size_t i = 0; i < rowProcesses.size(); ++i) {
        // The pinning call stands left of &&, so the remaining processes are still pinned after
        // one has failed.
        pinned = pinning.pinProcess(rowProcesses[i], plan->cpus[1 + i]) && pinned;
    }
    // The floor lists its service child before its HAL child, so index i lands on the same CPU as
    // the program it stands for.
    for (size_t i = 0; i < floor.pids().size(); ++i) {
        pinned = pinning.pinProcess(floor.pids()[i], plan->cpus[1 + i]) && pinned;
    }
    if (!pinned) {
        state.SkipWithError("the processes could not be pinned");
        return;
    }

    const Endpoint endpoint{system->binder().get(), system->service().get()};
    auto call = [&] { return row.call(endpoint); };
    auto floorCall = [&] { return floor.call(); };
    auto write = [&] { return bareWrite.write(); };
    // The bare write runs in this thread, which runBlock counts anyway, so its list of processes
    // is empty.
    const std::vector<pid_t> none;
    Side rowSide;
    Side floorSide;
    Side writeSide;
    for (auto _ : state) {
        // One untimed-in-effect block per side: its figures go into a Side that is never reported.
        Side warmUp;
        bool ok = runBlock(&warmUp, row.block, rowProcesses, call) &&
                  runBlock(&warmUp, row.block, floor.pids(), floorCall);
        rowSide.latency.reserve(row.samples);
        floorSide.latency.reserve(row.samples);
        // Only whole blocks run: 20,000 samples in blocks of 100 take 200 turns, and a sample
        // count that is no multiple of the block would be exceeded. The && chain stops at the
        // first side that fails.
        while (ok && rowSide.calls < row.samples) {
            ok = runBlock(&rowSide, row.block, rowProcesses, call) &&
                 runBlock(&floorSide, row.block, floor.pids(), floorCall) &&
                 (!row.durableWrite || runBlock(&writeSide, row.block, none, write));
        }
        if (!ok) {
            state.SkipWithError("a call failed");
            return;
        }
    }
    report(state, rowSide, "");
    report(state, floorSide, "floor_");
    if (row.durableWrite) report(state, writeSide, "write_");
    // Only the CPUs that the shape uses are named: two without HAL calls, three with them.
    std::string label =
            "cpus=" + cpuList(plan->cpus, shape->processes()) + ";shape=" + shape->describe();
    if (!plan->note.empty()) label += ";note=" + plan->note;
    state.SetLabel(label);
}

// Registers each row once per placement. The lambda may hold the row by reference because
// callRows() returns a static table; the placement is a loop variable and is copied. One iteration
// is enough, since runCallRow takes all its samples inside it.
bool registerCallRows() {
    for (const CallRow& row : callRows()) {
        for (Placement placement : {Placement::kOneCpu, Placement::kOwnCpus}) {
            const std::string name = std::string("BM_Call/") + row.id + "/" + placementId(placement);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&row, placement](benchmark::State& state) {
                                             runCallRow(state, row, placement);
                                         })
                    ->Iterations(1)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}

// Initialising this constant does the registering during static start-up. The table in callRows()
// is built on first use, so the order in which files are initialised does not matter.
const bool kRegistered = registerCallRows();

}  // namespace
}  // namespace bench
