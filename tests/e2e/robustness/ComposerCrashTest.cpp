/*
 * Kills or stops the composer under a running displayoutputd and checks that the service aborts
 * with a telling log instead of carrying on without its HAL. The first test persists settings,
 * kills the composer during a stream of calls, then starts both again and looks for the restored
 * values in the composer's trace and in the getters. The parameterized test stops the composer
 * first and then makes one call, which must bring the service down.
 */
#include <android-base/properties.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "RunningSystem.h"
#include "WaitUntil.h"

namespace robustness {
namespace {

using testsupport::RunningSystem;

const char* const kPersistedKeys[] = {
        "persist.vendor.display.color_temperature", "persist.vendor.display.reading_mode",
        "persist.vendor.display.smart_backlight", "persist.vendor.display.enhance_bright"};

std::map<std::string, std::string> persistedValues() {
    std::map<std::string, std::string> values;
    // An unset key reads as an empty string, so the map holds all four keys and a value lost in
    // the crash shows up as a difference.
    for (const char* key : kPersistedKeys) values[key] = android::base::GetProperty(key, "");
    return values;
}

// Whether the composer of the last start served this call.
bool traceHas(const RunningSystem& system, const std::string& line) {
    // Only lines since the last composer start count, because the setters called before the kill
    // could have left the same ones.
    auto lines = system.traceLinesSinceComposerStart();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ComposerCrashTest, KilledComposerEndsServiceWithFatalLineKeepsSettingsAndRestartRestores) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.startComposer());
    ASSERT_TRUE(system.startService());
    auto service = system.client();
    ASSERT_NE(service, nullptr);

    int32_t result = -1;
    ASSERT_TRUE(service->setColorTemperature(0, 40, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(service->setReadingMode(0, true, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(service->setSmartBacklight(0, 7, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(service->setEnhanceComponent(0, 1, 60, &result).isOk());
    EXPECT_EQ(result, 0);
    const auto before = persistedValues();
    // Shows that the setter's value was stored before the crash; otherwise the later comparison
    // could match two empty snapshots.
    ASSERT_EQ(before.at("persist.vendor.display.color_temperature"), "40");

    // Two-hop calls without pause, so that the kill lands while one is under way.
    std::atomic<int> answered{0};
    // Set by the caller thread at its first failed call, which also ends its loop.
    std::atomic<bool> failed{false};
    std::thread caller([&] {
        for (int i = 0; i < 1000000 && !failed; ++i) {
            int32_t format = 0;
            if (service->getDisplayOutputPixelFormat(0, &format).isOk()) {
                ++answered;
            } else {
                failed = true;
            }
        }
    });
    // More than 50 answers show that the stream of calls is flowing before the kill.
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered > 50; }));
    ASSERT_TRUE(system.composer()->kill(SIGKILL));

    auto exit = system.service()->waitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(exit.has_value()) << "displayoutputd outlived its HAL";
    EXPECT_FALSE(exit->exited);
    // Death by SIGABRT means the service ended itself; a normal exit, whatever its code, fails the
    // check above.
    EXPECT_EQ(exit->signal, SIGABRT);
    const std::string log = system.service()->stderrText();
    // Neither character class crosses a newline, so the F tag and HIDL must stand in one log line,
    // as in "12 F tag: HIDL error".
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d+ F [^:\n]*: [^\n]*HIDL)"))) << log;
    // With the service dead the next call fails and the loop ends; joining first makes the final
    // value of failed certain.
    caller.join();
    EXPECT_TRUE(failed);

    EXPECT_EQ(persistedValues(), before);

    system.stopService();
    ASSERT_TRUE(system.startComposer());
    ASSERT_TRUE(system.startService());
    // The restore pushes what was persisted: 40 with reading mode on is the command value 122.
    EXPECT_TRUE(traceHas(system, "setEnhanceComponent 0 1 60"));
    EXPECT_TRUE(traceHas(system, "setDisplayArgs 0 3 8 122"));
    EXPECT_TRUE(traceHas(system, "setDisplayArgs 0 2 0 7"));
    auto restarted = system.client();
    ASSERT_NE(restarted, nullptr);
    // Both start at values other than the expected 40 and true, so an output left unwritten fails.
    int32_t temperature = 0;
    bool reading = false;
    ASSERT_TRUE(restarted->getColorTemperature(0, &temperature).isOk());
    ASSERT_TRUE(restarted->getReadingMode(0, &reading).isOk());
    EXPECT_EQ(temperature, 40);
    EXPECT_TRUE(reading);
}

// An operation whose only HAL call hands its answer to a callback and drops the call's result.
struct CallbackCase {
    const char* name;
    bool (*call)(aidl::vendor::display::output::IDisplayOutputManager& service);
    friend void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }
};

class ComposerGoneCallbackTest : public ::testing::TestWithParam<CallbackCase> {};

// Each case starts its own system, since the call under test ends the service.
TEST_P(ComposerGoneCallbackTest, DroppedResultOfTheCallEndsTheService) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.start()) << system.diagnostics();
    auto service = system.client();
    // Stopped only after the service is up and the client connected, so the call itself is what
    // meets the missing HAL.
    system.stopComposer();

    // The service dies inside the call, so the call itself fails.
    EXPECT_FALSE(GetParam().call(*service));
    auto exit = system.service()->waitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(exit.has_value()) << "displayoutputd outlived its HAL";
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->signal, SIGABRT);
    // libhidl logs this text when a failed Return is destroyed without its status having been
    // checked, which sets this abort apart from others.
    EXPECT_NE(system.service()->stderrText().find("Failed HIDL return status not checked"),
              std::string::npos)
            << system.service()->stderrText();
}

INSTANTIATE_TEST_SUITE_P(
        Operations, ComposerGoneCallbackTest,
        ::testing::Values(CallbackCase{"GetSNRStrength",
                                       [](aidl::vendor::display::output::IDisplayOutputManager& s) {
                                           // The answer is thrown away; only the status of the
                                           // call matters here.
                                           std::vector<int32_t> strength;
                                           return s.getSNRStrength(0, &strength).isOk();
                                       }},
                          CallbackCase{"GetSupportModes",
                                       [](aidl::vendor::display::output::IDisplayOutputManager& s) {
                                           std::vector<int32_t> modes;
                                           return s.getSupportModes(0, 0, &modes).isOk();
                                       }}),
        [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace robustness
