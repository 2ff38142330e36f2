// The machine's own costs, alone. Each service row also measures its baseline alongside itself,
// call by call, so that its ratio holds even while the machine's load drifts.
#include <benchmark/benchmark.h>

#include "Baselines.h"
#include "Latency.h"

namespace bench {
namespace {

template <typename Fn>
void runBaseline(benchmark::State& state, bool ready, Fn&& once) {
    if (!ready) {
        state.SkipWithError("the baseline could not be set up");
        return;
    }
    Latency latency;
    for (auto _ : state) {
        if (!timed(latency, once)) {
            state.SkipWithError("the baseline failed");
            return;
        }
    }
    latency.report(state);
}

void BM_Floor_SeqpacketRoundTrip(benchmark::State& state) {
    SeqpacketEcho echo;
    runBaseline(state, echo.ok(), [&] { return echo.roundTrip(); });
}
BENCHMARK(BM_Floor_SeqpacketRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Floor_DurableFileWrite(benchmark::State& state) {
    DurableWrite write;
    runBaseline(state, write.ok(), [&] { return write.write(); });
}
BENCHMARK(BM_Floor_DurableFileWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Floor_ExecTrivialProgram(benchmark::State& state) {
    runBaseline(state, true, [] { return execTrivialProgram(); });
}
BENCHMARK(BM_Floor_ExecTrivialProgram)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench
