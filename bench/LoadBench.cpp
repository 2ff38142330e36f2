// Many client processes calling displayoutputd at once, against one client alone.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Latency.h"
#include "SystemPaths.h"
#include "SystemUnderBench.h"

namespace bench {
namespace {

constexpr int kDurationMs = 2000;
// Long enough for every client to start and connect before the shared start.
constexpr int64_t kStartDelayNs = 500 * 1000000LL;

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_Load(benchmark::State& state, int clients) {
    SystemUnderBench* system = SystemUnderBench::get();
    if (system == nullptr) {
        state.SkipWithError("composer-host and displayoutputd did not start");
        return;
    }
    testsupport::TempDir out;
    for (auto _ : state) {
        const std::string start = std::to_string(nowNs() + kStartDelayNs);
        std::vector<std::unique_ptr<testsupport::ChildProcess>> processes;
        for (int i = 0; i < clients; ++i) {
            processes.push_back(spawn({kLoadClientPath, start, std::to_string(kDurationMs),
                                       out.path() + "/" + std::to_string(i)}));
        }
        Latency latency;
        for (int i = 0; i < clients; ++i) {
            if (!exitedCleanly(processes[i].get())) {
                state.SkipWithError("a client failed");
                return;
            }
            std::ifstream in(out.path() + "/" + std::to_string(i), std::ios::binary);
            int64_t ns = 0;
            while (in.read(reinterpret_cast<char*>(&ns), sizeof(ns))) {
                latency.add(std::chrono::nanoseconds(ns));
            }
        }
        state.counters["calls_per_s"] =
                static_cast<double>(latency.count()) / (kDurationMs / 1000.0);
        state.counters["clients"] = clients;
        latency.report(state);
    }
}
BENCHMARK_CAPTURE(BM_Load, 1Client, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, 8Clients, 8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
