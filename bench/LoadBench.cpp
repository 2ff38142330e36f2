// Many client processes calling displayoutputd at once, against one client alone. Nothing is
// pinned: the scheduler places the clients as it would on a device.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Children.h"
#include "CpuTime.h"
#include "Latency.h"
#include "SystemPaths.h"
#include "SystemUnderBench.h"

namespace bench {
namespace {

// Long enough for one client alone to make well over 10,000 calls.
constexpr int kDurationMs = 4000;
// Long enough for every client to start and connect before the shared start, also on a busy
// machine; a client that is late fails the row rather than skew it.
constexpr int64_t kStartDelayNs = 300 * 1000000LL;
constexpr int64_t kStartDelayPerClientNs = 25 * 1000000LL;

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
    const std::vector<pid_t> servers{system->servicePid(), system->composerPid()};
    testsupport::TempDir out;
    for (auto _ : state) {
        const std::string start =
                std::to_string(nowNs() + kStartDelayNs + clients * kStartDelayPerClientNs);
        const int64_t serverCpuBefore = processesCpuNs(servers);
        std::vector<std::unique_ptr<testsupport::ChildProcess>> processes;
        for (int i = 0; i < clients; ++i) {
            processes.push_back(spawn({kLoadClientPath, start, std::to_string(kDurationMs),
                                       out.path() + "/" + std::to_string(i)}));
        }
        Latency latency;
        int64_t cpuNs = 0;
        for (int i = 0; i < clients; ++i) {
            if (!exitedCleanly(processes[i].get())) {
                state.SkipWithError("a client failed or was not ready at the shared start");
                return;
            }
            std::ifstream in(out.path() + "/" + std::to_string(i), std::ios::binary);
            int64_t ns = 0;
            if (in.read(reinterpret_cast<char*>(&ns), sizeof(ns))) cpuNs += ns;
            while (in.read(reinterpret_cast<char*>(&ns), sizeof(ns))) {
                latency.add(std::chrono::nanoseconds(ns));
            }
        }
        cpuNs += processesCpuNs(servers) - serverCpuBefore;
        const double calls = static_cast<double>(latency.count());
        state.counters["calls_per_s"] = calls / (kDurationMs / 1000.0);
        state.counters["clients"] = clients;
        state.counters["samples"] = calls;
        state.counters["cpu_ns"] = calls > 0 ? static_cast<double>(cpuNs) / calls : 0;
        latency.report(state);
    }
}
BENCHMARK_CAPTURE(BM_Load, 1Client, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, 64Clients, 64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
