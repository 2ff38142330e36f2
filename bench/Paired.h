#pragma once

#include <benchmark/benchmark.h>

#include "Latency.h"

namespace bench {

// Runs the baseline and the measured operation alternately, once each per iteration, and reports
// both: p50_ns/p99_ns for the operation, base_p50_ns/base_p99_ns for its baseline. Both see the
// same machine at the same moments, so their ratio survives drifting load.
template <typename Base, typename Op>
void runPaired(benchmark::State& state, Base&& base, Op&& op) {
    Latency baseLatency;
    Latency opLatency;
    for (auto _ : state) {
        if (!timed(baseLatency, base)) {
            state.SkipWithError("the baseline failed");
            return;
        }
        if (!timed(opLatency, op)) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    opLatency.report(state);
    baseLatency.report(state, "base_");
}

}  // namespace bench
