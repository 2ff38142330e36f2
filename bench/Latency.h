#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

// Collects one duration per call so that a row can report percentiles, not only a mean.
class Latency {
  public:
    using Clock = std::chrono::steady_clock;

    void reserve(size_t n) { mSamples.reserve(n); }
    void add(Clock::duration d) { mSamples.push_back(d.count()); }
    size_t count() const { return mSamples.size(); }

    // The q-quantile (0..1) in nanoseconds; 0 when empty. Reorders the samples.
    double quantileNs(double q);

    // Sets the <prefix>p50_ns and <prefix>p99_ns counters of the row.
    void report(benchmark::State& state, const std::string& prefix = "");

  private:
    std::vector<int64_t> mSamples;
};

// Times one call of fn() into latency and returns its result.
template <typename Fn>
auto timed(Latency& latency, Fn&& fn) {
    auto start = Latency::Clock::now();
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        latency.add(Latency::Clock::now() - start);
    } else {
        auto result = fn();
        latency.add(Latency::Clock::now() - start);
        return result;
    }
}

}  // namespace bench
