// One client process of the load rows: sleeps until a shared start time, calls displayoutputd for
// a fixed time and writes to a file the CPU time (user + system) it spent calling, then each
// call's duration, all in nanoseconds (int64).
// Usage: bench_load_client START_NS DURATION_MS OUT_FILE
// Exit status 8: it was ready only after the start time, so it did not call alongside the others.
#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android/binder_manager.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using aidl::vendor::display::output::IDisplayOutputManager;

namespace {

int64_t nowNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const int64_t start = std::strtoll(argv[1], nullptr, 10);
    const int64_t end = start + std::strtoll(argv[2], nullptr, 10) * 1000000;
    const std::string instance = std::string(IDisplayOutputManager::descriptor) + "/default";
    auto service = IDisplayOutputManager::fromBinder(
            ndk::SpAIBinder(AServiceManager_checkService(instance.c_str())));
    if (service == nullptr) return 3;
    int32_t expected = 0;
    if (!service->getDisplayOutputCurDataspaceMode(0, &expected).isOk()) return 4;
    std::vector<int64_t> samples;
    samples.reserve(1 << 20);
    samples.push_back(0);
    if (nowNs(CLOCK_MONOTONIC) >= start) return 8;
    const timespec at{static_cast<time_t>(start / 1000000000),
                      static_cast<long>(start % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
    const int64_t cpuBefore = nowNs(CLOCK_PROCESS_CPUTIME_ID);
    for (int64_t t = nowNs(CLOCK_MONOTONIC); t < end;) {
        int32_t v = 0;
        bool ok = service->getDisplayOutputCurDataspaceMode(0, &v).isOk();
        int64_t done = nowNs(CLOCK_MONOTONIC);
        if (!ok || v != expected) return 5;
        samples.push_back(done - t);
        t = done;
    }
    samples[0] = nowNs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 6;
    bool written =
            std::fwrite(samples.data(), sizeof(int64_t), samples.size(), out) == samples.size();
    return std::fclose(out) == 0 && written ? 0 : 7;
}
