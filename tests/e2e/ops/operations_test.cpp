#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android-base/properties.h>
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testsupport::ChildProcess;
using ::testsupport::waitUntil;

constexpr auto kStartTimeout = std::chrono::seconds(20);

enum class Platform { kDefault, kTv };

// composer-host as the HAL, displayoutputd as the service and this process as the client.
class Stack {
  public:
    Stack(Platform platform, std::vector<std::string> composerArgs) {
        if (!mDirs.ok()) {
            ADD_FAILURE() << "no temporary dirs";
            return;
        }
        if (platform == Platform::kTv) {
            ::android::base::SetProperty("ro.build.characteristics", "tv");
        }
        mTracePath = mDirs.root() + "/trace.txt";
        composerArgs.insert(composerArgs.begin(), {"--trace", mTracePath});
        mComposer = std::make_unique<ChildProcess>(COMPOSER_HOST_PATH, composerArgs,
                                                   mDirs.environment());
        // displayoutputd looks for the HAL only once: let that look wait (bounded) for the
        // composer to register instead of racing it.
        std::vector<std::string> env;
        for (const std::string& entry : mDirs.environment()) {
            if (entry.rfind("HOST_HIDL_WAIT_MS=", 0) != 0) env.push_back(entry);
        }
        env.push_back("HOST_HIDL_WAIT_MS=20000");
        mDaemon = std::make_unique<ChildProcess>(DISPLAYOUTPUTD_PATH, std::vector<std::string>{},
                                                 env);
        mClient = connect();
    }

    IDisplayOutputManager* client() const { return mClient.get(); }

    std::string diagnostics() const {
        return "composer-host stderr:\n" + mComposer->stderrText() + "\ndisplayoutputd stderr:\n" +
               mDaemon->stderrText();
    }

    // The backend calls made so far, one "<operation> <args>" line each.
    std::vector<std::string> trace() const {
        std::vector<std::string> lines;
        std::istringstream in(::testsupport::readFile(mTracePath));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    static std::shared_ptr<IDisplayOutputManager> connect() {
        const std::string instance = std::string(IDisplayOutputManager::descriptor) + "/default";
        std::shared_ptr<IDisplayOutputManager> client;
        waitUntil(
                [&] {
                    ::ndk::SpAIBinder binder(AServiceManager_checkService(instance.c_str()));
                    if (binder.get() == nullptr) return false;
                    client = IDisplayOutputManager::fromBinder(binder);
                    return client != nullptr;
                },
                kStartTimeout);
        return client;
    }

    ::testsupport::ScopedHostDirs mDirs;
    std::string mTracePath;
    std::unique_ptr<ChildProcess> mComposer;
    std::unique_ptr<ChildProcess> mDaemon;
    std::shared_ptr<IDisplayOutputManager> mClient;
};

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
    Stack stack(GetParam(), {"--port-type", "hdmi", "--modes", "4,5,10,16", "--active-mode", "10"});
    IDisplayOutputManager* service = stack.client();
    ASSERT_NE(service, nullptr) << stack.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getDisplayOutput, 0), 0x040A)
            << stack.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setDisplayOutput, 0, 0x0405), 0);
    EXPECT_THAT(stack.trace(), Contains("setActiveMode 0 5"));
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getDisplayOutput, 0), 0x0405);

    // A port type other than the display's is refused before the HAL is asked.
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setDisplayOutput, 0, 0x0210), -1);
    EXPECT_THAT(stack.trace(), Not(Contains("setActiveMode 0 16")));

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setDisplayOutputMode, 0, 16), 0);
    EXPECT_THAT(stack.trace(), Contains(tv ? "setActiveMode 0 16" : "setDisplayArgs 0 0 16 0"));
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
    Stack stack(Platform::kDefault, {"--displays", "2"});
    IDisplayOutputManager* service = stack.client();
    ASSERT_NE(service, nullptr) << stack.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::setSNRConfig, 1, 1, 2, 3, 4), 0)
            << stack.diagnostics();
    EXPECT_THAT(stack.trace(), Contains("setSNRInfo 1 1 2 3 4"));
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
    EXPECT_THAT(stack.trace(), Contains("getSNRInfo 5"));
}

TEST(ContentProtectionEndToEndTest, HdcpLevelFollowsHdcpConfiguration) {
    Stack stack(Platform::kDefault, {"--hdcp-level", "3"});
    IDisplayOutputManager* service = stack.client();
    ASSERT_NE(service, nullptr) << stack.diagnostics();

    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getConnectedHdcpLevel), 3)
            << stack.diagnostics();
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::configHdcp, false), 0);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getConnectedHdcpLevel), 1);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::configHdcp, true), 0);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getConnectedHdcpLevel), 3);
    EXPECT_EQ(intResult(service, &IDisplayOutputManager::getAuthorizedStatus), 2);
    EXPECT_THAT(stack.trace(), Contains("configHdcp 0"));
    EXPECT_THAT(stack.trace(), Contains("configHdcp 1"));
}

}  // namespace
