#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ResidentMemory.h"
#include "RobustnessPaths.h"
#include "RunningSystem.h"

namespace robustness {
namespace {

using testsupport::residentKiB;
using testsupport::RunningSystem;

constexpr int kClients = 8;
// Allocator bookkeeping moves resident memory by a few pages; a leak of even a few bytes per call
// would show as far more over the tens of thousands of calls of a round.
constexpr long kMemoryNoiseKiB = 64;

// AddressSanitizer's allocator and shadow memory move resident memory by far more than that noise,
// so under it this test checks the answers only; the plain builds check the memory too.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

struct Round {
    bool allAnswered = true;
    long calls = 0;
};

// kClients processes, each on a display of its own, for durationMs.
Round runClients(int durationMs) {
    std::vector<std::unique_ptr<testsupport::ChildProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<testsupport::ChildProcess>(
                kLoadClientPath,
                std::vector<std::string>{std::to_string(i), std::to_string(durationMs)}));
    }
    Round round;
    for (auto& client : clients) {
        auto exit = client->waitForExit(std::chrono::milliseconds(durationMs) +
                                        std::chrono::seconds(30));
        bool ok = exit.has_value() && exit->exited && exit->code == 0;
        std::smatch match;
        const std::string out = client->stdoutText();
        if (ok && std::regex_search(out, match, std::regex(R"(calls (\d+))"))) {
            round.calls += std::stol(match[1]);
        } else {
            round.allAnswered = false;
            ADD_FAILURE() << "client " << client->pid() << ": " << out << client->stderrText();
        }
    }
    return round;
}

TEST(LoadTest, ManyClientProcessesAreAllAnsweredInOrderWhileServiceMemoryStaysFlat) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.startComposer({"--displays", std::to_string(kClients)}));
    ASSERT_TRUE(system.startService());

    // A first round brings every path and buffer in; the second must not grow anything.
    Round warmUp = runClients(1000);
    ASSERT_TRUE(warmUp.allAnswered);
    const long before = residentKiB(system.service()->pid());
    Round load = runClients(3000);
    const long after = residentKiB(system.service()->pid());

    EXPECT_TRUE(load.allAnswered);
    EXPECT_GT(load.calls, 0);
    ASSERT_GT(before, 0);
    if (kMemoryIsMeasurable) {
        EXPECT_LE(after, before + kMemoryNoiseKiB) << "over " << load.calls << " calls";
    }
    EXPECT_TRUE(system.service()->running());
}

}  // namespace
}  // namespace robustness
