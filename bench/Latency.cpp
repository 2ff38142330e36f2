/*
 * Turns collected durations into percentile counters, selecting in place without a full sort.
 */
#include "Latency.h"

#include <algorithm>

namespace bench {

double Latency::quantileNs(double q) {
    if (mSamples.empty()) return 0;
    // Rounds down with no interpolation: with 200 samples, 0.99 * 199 = 197.01 picks index 197.
    size_t index = static_cast<size_t>(q * static_cast<double>(mSamples.size() - 1));
    std::nth_element(mSamples.begin(), mSamples.begin() + static_cast<std::ptrdiff_t>(index),
                     mSamples.end());
    return static_cast<double>(mSamples[index]);
}

void Latency::report(benchmark::State& state, const std::string& prefix) {
    state.counters[prefix + "p50_ns"] = quantileNs(0.50);
    state.counters[prefix + "p99_ns"] = quantileNs(0.99);
}

}  // namespace bench
