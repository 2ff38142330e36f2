// A good client calling displayoutputd at a steady pace, alone and then while other processes open
// connections to it and close them at once, as junk clients do. Nothing is pinned: the scheduler
// places everything as it would on a device.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "CpuTime.h"
#include "Latency.h"
#include "SystemPaths.h"
#include "SystemUnderBench.h"
#include "WaitUntil.h"

namespace bench {
namespace {

using aidl::vendor::display::output::IDisplayOutputManager;
using Clock = std::chrono::steady_clock;

// A call every millisecond, as an app polling a state might; a stall then shows in the calls it
// delays and not only in the one it holds up. A wake-up lands some 0.1 ms late, more on a busy
// machine, so 3.8 s of it give over 3,000 samples.
constexpr auto kPace = std::chrono::milliseconds(1);
constexpr auto kIdle = std::chrono::milliseconds(3800);
// How long each churner runs. The good client measures from the moment every churner runs until
// the first of them may stop, a little less than this.
constexpr auto kChurn = std::chrono::milliseconds(3900);
// About 63,000 connections per 20 s between all churners, as the junk clients of the field report.
constexpr long kPacedPerSecond = 3150;
constexpr auto kWarmUp = std::chrono::milliseconds(50);

// Calls until end, starting a call every kPace (or at once when the last took longer). Empty when
// every call succeeded, else what the failed one answered.
std::string callAtPace(IDisplayOutputManager& service, Clock::time_point end, Latency* latency) {
    for (auto start = Clock::now(); start < end; start = Clock::now()) {
        int32_t mode = -1;
        ndk::ScopedAStatus status = ndk::ScopedAStatus::ok();
        if (!timed(*latency, [&] {
                status = service.getDisplayOutputCurDataspaceMode(0, &mode);
                return status.isOk();
            })) {
            return status.getDescription();
        }
        std::this_thread::sleep_until(start + kPace);
    }
    return "";
}

void skipAfterFailedCall(benchmark::State& state, const std::string& when,
                         const std::string& answer, SystemUnderBench* system) {
    // A service that is going away answers its callers before it has gone.
    const bool gone =
            testsupport::waitUntil([system] { return !system->serviceRunning(); },
                                   std::chrono::milliseconds(500), std::chrono::milliseconds(1));
    const std::string error = "a call failed " + when + " (" + answer + "); displayoutputd " +
                              (gone ? "has gone" : "still runs");
    state.SkipWithError(error.c_str());
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Whether the child runs the churn program already, not the bench it was forked from.
bool runsProgram(pid_t pid, const std::string& program) {
    return realPath("/proc/" + std::to_string(pid) + "/exe") == program;
}

// The share of one CPU that a process has used since start().
struct CpuShare {
    pid_t pid;
    int64_t cpuBefore;
    Clock::time_point since;

    static CpuShare start(pid_t pid) { return {pid, processCpuNs(pid), Clock::now()}; }
    double share() const {
        const double cpu = static_cast<double>(processCpuNs(pid) - cpuBefore);
        return cpu / static_cast<double>(std::chrono::nanoseconds(Clock::now() - since).count());
    }
};

int usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 0;
}

// processes churners together making kPacedPerSecond attempts, or each as many as it can.
void BM_Churn(benchmark::State& state, int processes, bool paced) {
    SystemUnderBench* system = SystemUnderBench::get();
    if (system == nullptr) {
        state.SkipWithError("composer-host and displayoutputd did not start");
        return;
    }
    const std::string program = realPath(kChurnClientPath);
    const long perProcess = paced ? (kPacedPerSecond + processes / 2) / processes : 0;
    IDisplayOutputManager& service = *system->service();
    for (auto _ : state) {
        Latency warmUp;
        Latency idle;
        Latency churn;
        std::string failed = callAtPace(service, Clock::now() + kWarmUp, &warmUp);
        const CpuShare idleCpu = CpuShare::start(system->servicePid());
        if (failed.empty()) failed = callAtPace(service, Clock::now() + kIdle, &idle);
        const double idleServiceCpu = idleCpu.share();
        if (!failed.empty()) {
            skipAfterFailedCall(state, "while the service was idle", failed, system);
            return;
        }

        std::vector<std::string> args{"churn", std::to_string(kChurn.count())};
        if (paced) args.push_back(std::to_string(perProcess));
        testsupport::ChildOptions options;
        options.dieWithParent = true;
        const auto firstStart = Clock::now();
        std::vector<std::unique_ptr<testsupport::ChildProcess>> churners;
        for (int i = 0; i < processes; ++i) {
            churners.push_back(
                    std::make_unique<testsupport::ChildProcess>(kChurnClientPath, args, options));
        }
        const bool allRun = testsupport::waitUntil(
                [&] {
                    for (auto& churner : churners) {
                        if (!churner->started() || !runsProgram(churner->pid(), program)) {
                            return false;
                        }
                    }
                    return true;
                },
                kChurn / 2, std::chrono::milliseconds(1));
        if (!allRun) {
            state.SkipWithError("the churners did not all start within half their run");
            return;
        }
        const CpuShare churnCpu = CpuShare::start(system->servicePid());
        failed = callAtPace(service, firstStart + kChurn, &churn);
        const double churnServiceCpu = churnCpu.share();

        long connects = 0;
        long refused = 0;
        for (auto& churner : churners) {
            const auto status = churner->waitForExit();
            long c = 0;
            long r = 0;
            if (!status || !status->exited || status->code != 0 ||
                std::sscanf(churner->stdoutText().c_str(), "connects %ld refused %ld", &c, &r) != 2) {
                state.SkipWithError("a churner failed");
                return;
            }
            connects += c;
            refused += r;
        }
        if (!failed.empty()) {
            skipAfterFailedCall(state, "under churn", failed, system);
            return;
        }
        const double seconds = std::chrono::duration<double>(kChurn).count();
        const double attempts = static_cast<double>(connects + refused);
        idle.report(state, "idle_");
        churn.report(state, "");
        state.counters["idle_samples"] = static_cast<double>(idle.count());
        state.counters["samples"] = static_cast<double>(churn.count());
        state.counters["churners"] = processes;
        state.counters["paced_per_s"] = static_cast<double>(perProcess * processes);
        state.counters["opened_per_s"] = static_cast<double>(connects) / seconds;
        state.counters["attempts_per_s"] = attempts / seconds;
        state.counters["refused_share"] = attempts > 0 ? static_cast<double>(refused) / attempts : 0;
        state.counters["cpus"] = usableCpus();
        state.counters["idle_service_cpu"] = idleServiceCpu;
        state.counters["service_cpu"] = churnServiceCpu;
    }
}

BENCHMARK_CAPTURE(BM_Churn, Paced8, 8, true)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Churn, Paced32, 32, true)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Churn, Unpaced8, 8, false)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Churn, Unpaced32, 32, false)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
