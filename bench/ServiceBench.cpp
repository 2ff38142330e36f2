// Calls from a client process to displayoutputd, and on through composer-host for the HAL rows,
// each against the floor (or, for the setter, a bare durable write) measured alongside it.
#include <benchmark/benchmark.h>

#include "Baselines.h"
#include "Paired.h"
#include "SystemUnderBench.h"

namespace bench {
namespace {

using aidl::vendor::display::output::IDisplayOutputManager;

// Runs call as the measured side of a pair whose other side is one echo round trip made in the
// same run. Both callables return whether they succeeded. call gets the started system by
// reference, so a row has no null to check.
template <typename Call>
void runAgainstFloor(benchmark::State& state, Call&& call) {
    SystemUnderBench* system = SystemUnderBench::get();
    SeqpacketEcho echo;
    if (system == nullptr || !echo.ok()) {
        state.SkipWithError("composer-host and displayoutputd did not start");
        return;
    }
    runPaired(
            state, [&] { return echo.roundTrip(); }, [&] { return call(*system); });
}

void BM_Binder_GetInterfaceVersion(benchmark::State& state) {
    // Passes the bare binder, not the service() proxy that the getter rows below call.
    runAgainstFloor(state,
                    [](SystemUnderBench& s) { return rawGetInterfaceVersion(s.binder().get()); });
}
// Wall time, because what displayoutputd spends on the call is not in this process's CPU time.
BENCHMARK(BM_Binder_GetInterfaceVersion)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Binder_GetCurDataspaceMode(benchmark::State& state) {
    runAgainstFloor(state, [](SystemUnderBench& s) {
        int32_t v = 0;
        // Only the status decides success; v just gives the call somewhere to put its answer.
        return s.service()->getDisplayOutputCurDataspaceMode(0, &v).isOk();
    });
}
BENCHMARK(BM_Binder_GetCurDataspaceMode)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Binder_GetPixelFormat(benchmark::State& state) {
    runAgainstFloor(state, [](SystemUnderBench& s) {
        int32_t v = 0;
        return s.service()->getDisplayOutputPixelFormat(0, &v).isOk();
    });
}
BENCHMARK(BM_Binder_GetPixelFormat)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Binder_GetDisplayOutput(benchmark::State& state) {
    runAgainstFloor(state, [](SystemUnderBench& s) {
        int32_t v = 0;
        return s.service()->getDisplayOutput(0, &v).isOk();
    });
}
BENCHMARK(BM_Binder_GetDisplayOutput)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Repeats the checks of runAgainstFloor instead of using it, because the partner here is a durable
// write and not the echo.
void BM_Binder_SetColorTemperature(benchmark::State& state) {
    SystemUnderBench* system = SystemUnderBench::get();
    DurableWrite write;
    if (system == nullptr || !write.ok()) {
        state.SkipWithError("composer-host and displayoutputd did not start");
        return;
    }
    runPaired(
            state, [&] { return write.write(); },
            [&] {
                // Starts at -1 so that a call whose status is ok but which leaves result unset
                // still counts as failed; only an ok status together with 0 passes.
                int32_t result = -1;
                return system->service()->setColorTemperature(0, 40, &result).isOk() && result == 0;
            });
}
BENCHMARK(BM_Binder_SetColorTemperature)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
