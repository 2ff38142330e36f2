// Start-up time and resident memory of displayoutputd and composer-host, each against the
// trivial program linked the same way.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "Baselines.h"
#include "BenchConfig.h"
#include "Children.h"
#include "Latency.h"
#include "ResidentMemory.h"
#include "SystemUnderBench.h"

namespace bench {
namespace {

constexpr int kWarmUpCalls = 10000;
constexpr int kCallsBetweenMemoryReadings = 100000;

// Makes the calls one after another and stops at the first failure, which marks the row as
// skipped; the caller must then leave its loop.
bool callMany(benchmark::State& state, SystemUnderBench& system, int count) {
    for (int i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!system.service()->getDisplayOutputPixelFormat(0, &v).isOk()) {
            state.SkipWithError("a call failed");
            return false;
        }
    }
    return true;
}

void readMemory(benchmark::State& state, SystemUnderBench& system, const std::string& when) {
    state.counters["service_" + when + "_kib"] =
            static_cast<double>(testsupport::residentKiB(system.servicePid()));
    state.counters["composer_" + when + "_kib"] =
            static_cast<double>(testsupport::residentKiB(system.composerPid()));
}

// Each iteration times one trivial start and one service start, so both sets of percentiles come
// from the same stretch of time.
void BM_Startup_Displayoutputd(benchmark::State& state) {
    SystemUnderBench* system = SystemUnderBench::get();
    if (system == nullptr) {
        state.SkipWithError("composer-host and displayoutputd did not start");
        return;
    }
    Latency trivial;
    Latency startup;
    for (auto _ : state) {
        state.PauseTiming();
        system->stopService();
        state.ResumeTiming();
        // The trivial program goes first; if it fails, the service is not started in this round.
        if (!timed(trivial, [] { return execTrivialProgram(); }) ||
            !timed(startup, [&] { return system->startService(); })) {
            state.SkipWithError("a start failed");
            break;
        }
    }
    startup.report(state);
    trivial.report(state, "base_");
    // Reached after a failed start as well, since the system is shared through get() and other
    // rows need the service running.
    if (!system->restartService()) state.SkipWithError("displayoutputd did not come back");
}
BENCHMARK(BM_Startup_Displayoutputd)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Memory_TrivialProgram(benchmark::State& state) {
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        auto p = spawn({kTrivialProgramPath, "--stay"}, pipeFds[1]);
        // With this copy of the write end gone, a child that exits without writing gives end of
        // file below instead of blocking the read.
        close(pipeFds[1]);
        char ready = 0;
        // The one byte tells that the program is up, so its memory is read only after that.
        bool ok = p != nullptr && read(pipeFds[0], &ready, 1) == 1;
        close(pipeFds[0]);
        if (!ok) {
            state.SkipWithError("the trivial program did not start");
            return;
        }
        state.counters["rss_kib"] = static_cast<double>(testsupport::residentKiB(p->pid()));
    }
}
BENCHMARK(BM_Memory_TrivialProgram)->Iterations(1);

// Both processes are read after a fresh start, after calls that warm every serving thread's
// buffers, and after 100,000 more; getDisplayOutputPixelFormat crosses both processes.
void BM_Memory_Processes(benchmark::State& state) {
    SystemUnderBench* system = SystemUnderBench::get();
    // Starts both afresh, so calls made by earlier rows do not show in the first reading.
    if (system == nullptr || !system->restartAll()) {
        state.SkipWithError("composer-host and displayoutputd did not start");
        return;
    }
    for (auto _ : state) {
        readMemory(state, *system, "start");
        if (!callMany(state, *system, kWarmUpCalls)) break;
        readMemory(state, *system, "warm");
        // These calls come on top of the warm-up, so the last reading follows 110,000 calls in
        // all; comparing it with the warm one shows growth that continues under load.
        if (!callMany(state, *system, kCallsBetweenMemoryReadings)) break;
        readMemory(state, *system, "after");
    }
}
BENCHMARK(BM_Memory_Processes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
