#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RunningSystem.h"

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testsupport::RunningSystem;

enum class Platform { kDefault, kTv };

// composer-host with composerFlags as the HAL, displayoutputd as the service and this process as
// the client; system.client() stays null when they do not come up.
void start(RunningSystem& system, Platform platform, const std::vector<std::string>& composerFlags) {
    if (platform == Platform::kTv) system.setProperty("ro.build.characteristics", "tv");
    system.start(composerFlags);
}

// The int result of one operation, which must return an OK status.
template <typename Operation, typename... Args>
int32_t intResult(IDisplayOutputManager* service, Operation operation, Args... args) {
    int32_t value = INT32_MIN;
    const ::ndk::ScopedAStatus status = (service->*operation)(args..., &value);
    EXPECT_TRUE(status.isOk()) << status.getDescription();
    return value;
}

class OutputEndToEndTest : public ::testing::TestWithParam<Platform> {};

TEST_P(OutputEndToEndTest, OutputValueAndModeChangeReachComposer) {
    const bool tv = GetParam() == Platform::kTv;
    RunningSystem system;
    start(system, GetParam(),
          {"--port-type", "hdmi", "--modes", "4,5,10,16", "--active-mode", "10"});
    IDisplayOutputManager* service = system.client().get();
    ASSERT_NE(service, nullptr) << system.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getDisplayOutput, 0), 0x040A)
            << system.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setDisplayOutput, 0, 0x0405), 0);
    EXPECT_THAT(system.traceLines(), Contains("setActiveMode 0 5"));
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getDisplayOutput, 0), 0x0405);

    // A port type other than the display's is refused before the HAL is asked.
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setDisplayOutput, 0, 0x0210), -1);
    EXPECT_THAT(system.traceLines(), Not(Contains("setActiveMode 0 16")));

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setDisplayOutputMode, 0, 16), 0);
    EXPECT_THAT(system.traceLines(),
                Contains(tv ? "setActiveMode 0 16" : "setDisplayArgs 0 0 16 0"));
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getDisplayOutputMode, 0), 16);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getDisplayOutput, 0), 0x0410);

    // A mode the display does not take: the HAL's error comes back; a non-TV service still
    // reports the mode it was asked for, a TV service the one the HAL kept.
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setDisplayOutputMode, 0, 7), -22);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getDisplayOutputMode, 0), tv ? 16 : 7);

    std::vector<int32_t> modes;
    ASSERT_TRUE(service->getSupportModes(0, 0, &modes).isOk());
    EXPECT_THAT(modes, ElementsAre(4, 5, 10, 16));
}

INSTANTIATE_TEST_SUITE_P(Platforms, OutputEndToEndTest,
                         ::testing::Values(Platform::kDefault, Platform::kTv), [](const auto& info) {
                             return std::string(info.param == Platform::kTv ? "Tv" : "Default");
                         });

TEST(NoiseEndToEndTest, SnrSettingsRoundTripThroughComposer) {
    RunningSystem system;
    start(system, Platform::kDefault, {"--displays", "2"});
    IDisplayOutputManager* service = system.client().get();
    ASSERT_NE(service, nullptr) << system.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setSNRConfig, 1, 1, 2, 3, 4), 0)
            << system.diagnostics();
    EXPECT_THAT(system.traceLines(), Contains("setSNRInfo 1 1 2 3 4"));
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getSNRFeatureMode, 1), 1);
    std::vector<int32_t> strengths;
    ASSERT_TRUE(service->getSNRStrength(1, &strengths).isOk());
    EXPECT_THAT(strengths, ElementsAre(2, 3, 4));

    // Display 0 keeps its own settings.
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getSNRFeatureMode, 0), 0);

    // A display the composer does not have: its error keeps the strengths out of the answer.
    strengths.clear();
    ASSERT_TRUE(service->getSNRStrength(5, &strengths).isOk());
    EXPECT_THAT(strengths, IsEmpty());
    EXPECT_THAT(system.traceLines(), Contains("getSNRInfo 5"));
}

TEST(ContentProtectionEndToEndTest, HdcpLevelFollowsHdcpConfiguration) {
    RunningSystem system;
    start(system, Platform::kDefault, {"--hdcp-level", "3"});
    IDisplayOutputManager* service = system.client().get();
    ASSERT_NE(service, nullptr) << system.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getConnectedHdcpLevel), 3)
            << system.diagnostics();
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::configHdcp, false), 0);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getConnectedHdcpLevel), 1);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::configHdcp, true), 0);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getConnectedHdcpLevel), 3);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getAuthorizedStatus), 2);
    EXPECT_THAT(system.traceLines(), Contains("configHdcp 0"));
    EXPECT_THAT(system.traceLines(), Contains("configHdcp 1"));
}

}  // namespace
