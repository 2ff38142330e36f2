// One client process of the load rows: from a shared start time, calls displayoutputd for a fixed
// time and writes each call's duration in nanoseconds (int64) to a file.
// Usage: bench_load_client START_NS DURATION_MS OUT_FILE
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

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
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
    while (nowNs() < start) {
    }
    for (int64_t t = nowNs(); t < end;) {
        int32_t v = 0;
        bool ok = service->getDisplayOutputCurDataspaceMode(0, &v).isOk();
        int64_t done = nowNs();
        if (!ok || v != expected) return 5;
        samples.push_back(done - t);
        t = done;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 6;
    bool written =
            std::fwrite(samples.data(), sizeof(int64_t), samples.size(), out) == samples.size();
    return std::fclose(out) == 0 && written ? 0 : 7;
}
