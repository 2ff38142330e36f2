#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ResidentMemory.h"
#include "RobustnessPaths.h"
#include "RunningSystem.h"

namespace robustness {
namespace {

using aidl::vendor::display::output::IDisplayOutputManager;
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

// How long each call of a client takes over a duration, the client starting a call every `pace`
// (or at once when the last took longer), as an app that polls a state does.
std::vector<std::chrono::microseconds> callTimes(IDisplayOutputManager& service,
                                                 std::chrono::milliseconds duration,
                                                 std::chrono::microseconds pace) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::chrono::microseconds> times;
    const auto end = Clock::now() + duration;
    for (auto start = Clock::now(); start < end; start = Clock::now()) {
        int32_t mode = -1;
        if (!service.getDisplayOutputCurDataspaceMode(0, &mode).isOk()) break;
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
        std::this_thread::sleep_until(start + pace);
    }
    return times;
}

std::chrono::microseconds percentile(std::vector<std::chrono::microseconds> times, double p) {
    if (times.empty()) return std::chrono::microseconds::max();
    const size_t rank = std::min(times.size() - 1, static_cast<size_t>(p * times.size()));
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(rank), times.end());
    return times[rank];
}

using Processes = std::vector<std::unique_ptr<testsupport::ChildProcess>>;

void startHostile(Processes* hostile, int count, const std::vector<std::string>& args) {
    for (int i = 0; i < count; ++i) {
        hostile->push_back(std::make_unique<testsupport::ChildProcess>(kHostileClientPath, args));
    }
}

// Waits for each to end on its own, as each must, and returns what each printed, a line each.
std::vector<std::string> outputsOf(Processes& hostile) {
    std::vector<std::string> outputs;
    for (auto& process : hostile) {
        auto exit = process->waitForExit();
        EXPECT_TRUE(exit.has_value() && exit->exited && exit->code == 0);
        outputs.push_back(process->stdoutText());
    }
    return outputs;
}

// In microseconds, so that a failure prints them.
void expectPrompt(const std::vector<std::chrono::microseconds>& attacked,
                  const std::vector<std::chrono::microseconds>& idle,
                  std::chrono::milliseconds bound, const std::vector<std::string>& attackers) {
    std::string printed;
    for (const std::string& line : attackers) printed += line;
    EXPECT_LE(percentile(attacked, 0.99).count(), std::chrono::microseconds(bound).count())
            << attacked.size() << " calls under attack (p50 " << percentile(attacked, 0.5).count()
            << " us), idle p50 " << percentile(idle, 0.5).count() << " us, p99 "
            << percentile(idle, 0.99).count() << " us; attackers:\n"
            << printed;
}

// The system and the good client whose calls an attack test times, idle first and then under the
// attack.
class GoodClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mSystem.ok());
        ASSERT_TRUE(mSystem.startComposer());
        ASSERT_TRUE(mSystem.startService());
        mService = mSystem.client();
        ASSERT_NE(mService, nullptr);
    }

    RunningSystem mSystem;
    std::shared_ptr<IDisplayOutputManager> mService;
};

TEST_F(GoodClientTest, StaysPromptAmongNonReadingAndChurningClients) {
    // Each connection that never reads costs the only serving thread a few microseconds when it
    // is dropped; waiting for room in its socket instead would cost milliseconds each time, and
    // with many of them full at once, tens of them in a row.
    constexpr int kNonReadingProcesses = 24;
    constexpr int kConnectionsEach = 12;
    constexpr int kChurningProcesses = 2;
    constexpr auto kAttack = std::chrono::milliseconds(3000);
    // A call every few milliseconds, so that a stall shows in the calls it delays and not only in
    // the one it holds up.
    constexpr auto kPace = std::chrono::milliseconds(5);
    // Far above what a slow, loaded machine with sanitizers shows, far below a stall per dropped
    // connection.
    constexpr auto kBound = std::chrono::milliseconds(100);
    const auto idle = callTimes(*mService, std::chrono::milliseconds(500), kPace);

    Processes hostile;
    const std::string attackMs = std::to_string(kAttack.count());
    startHostile(&hostile, kNonReadingProcesses,
                 {"nonreading", std::to_string(kConnectionsEach), attackMs});
    startHostile(&hostile, kChurningProcesses, {"churn", attackMs});
    // While they all run: they start within a few milliseconds and end on their own.
    const auto attacked = callTimes(*mService, kAttack - std::chrono::milliseconds(500), kPace);
    expectPrompt(attacked, idle, kBound, outputsOf(hostile));
    EXPECT_TRUE(mSystem.service()->running());
}

TEST_F(GoodClientTest, StaysPromptAmongPacedChurners) {
    // Junk clients at the rate seen in the field: 8 processes opening some 3,150 connections a
    // second between them, each closed at once. A server that let the backlog of new connections
    // run ahead of its connected clients held a call up for tens of milliseconds.
    constexpr int kChurners = 8;
    constexpr long kPerSecondEach = 394;
    constexpr auto kAttack = std::chrono::milliseconds(2000);
    constexpr auto kPace = std::chrono::milliseconds(1);
    constexpr auto kBound = std::chrono::milliseconds(100);
    const auto idle = callTimes(*mService, std::chrono::milliseconds(500), kPace);

    Processes churners;
    startHostile(&churners, kChurners,
                 {"churn", std::to_string(kAttack.count()), std::to_string(kPerSecondEach)});
    const auto attacked = callTimes(*mService, kAttack - std::chrono::milliseconds(500), kPace);
    const std::vector<std::string> outputs = outputsOf(churners);
    expectPrompt(attacked, idle, kBound, outputs);

    // Each churner made its attempts on schedule, never more, and the service took some of them.
    const long scheduled = kPerSecondEach * kAttack.count() / 1000 + 1;
    long connects = 0;
    for (const std::string& out : outputs) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(out, match, std::regex(R"(connects (\d+) refused (\d+))")))
                << out;
        connects += std::stol(match[1]);
        EXPECT_LE(std::stol(match[1]) + std::stol(match[2]), scheduled) << out;
    }
    EXPECT_GT(connects, 0);
    EXPECT_TRUE(mSystem.service()->running());
}

}  // namespace
}  // namespace robustness
