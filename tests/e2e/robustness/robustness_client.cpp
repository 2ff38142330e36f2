// A client process of the load test: calls displayoutputd on its own display for a bounded time,
// checking that every answer is the one to its own request, and prints "calls N" at the end.
// Usage: robustness_client DISPLAY DURATION_MS
// Exit status: 0 all answered and right, 2 usage, 3 no service, 4 a call failed, 5 a wrong answer.
#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android/binder_manager.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using aidl::vendor::display::output::IDisplayOutputManager;

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const int32_t display = std::atoi(argv[1]);
    const auto duration = std::chrono::milliseconds(std::atoi(argv[2]));
    const std::string instance = std::string(IDisplayOutputManager::descriptor) + "/default";
    auto service = IDisplayOutputManager::fromBinder(
            ndk::SpAIBinder(AServiceManager_checkService(instance.c_str())));
    if (service == nullptr) return 3;
    const auto end = std::chrono::steady_clock::now() + duration;
    long calls = 0;
    // Each round writes a record only this client uses, on its own display, and reads it back:
    // an answer meant for another client or an earlier call shows as a mismatch.
    for (int32_t round = 1; std::chrono::steady_clock::now() < end; ++round) {
        int32_t result = -1;
        if (!service->setSNRConfig(display, 1, round, display, round ^ 0x5a5a, &result).isOk()) {
            return 4;
        }
        if (result != 0) return 5;
        std::vector<int32_t> strength;
        if (!service->getSNRStrength(display, &strength).isOk()) return 4;
        if (strength != std::vector<int32_t>{round, display, round ^ 0x5a5a}) return 5;
        calls += 2;
    }
    std::printf("calls %ld\n", calls);
    return 0;
}
