#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android-base/properties.h>
#include <android/binder_manager.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::testing::ElementsAreArray;
using testsupport::ChildProcess;
using testsupport::readFile;
using testsupport::ScopedHostDirs;
using testsupport::waitUntil;
using ::vendor::display::config::V1_0::IDisplayConfig;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// What the service pushes into a fresh HAL at start on a non-TV platform with nothing persisted.
const std::vector<std::string> kDefaultRestore = {
        "setEnhanceComponent 0 1 50", "setEnhanceComponent 0 2 50", "setEnhanceComponent 0 6 50",
        "setDisplayArgs 0 3 8 50"};

struct PlatformCase {
    const char* name;
    const char* characteristics;
    std::vector<std::string> restore;
    const char* modeLine;  // how setDisplayOutputMode(0, 16) reaches the backend
};

class ComposerEndToEndTest : public ::testing::TestWithParam<PlatformCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mDirs.ok());
        mTracePath = mDirs.root() + "/trace.txt";
        ASSERT_TRUE(
                android::base::SetProperty("ro.build.characteristics", GetParam().characteristics));
        // The host is started as a user would, with its defaults, before the service.
        mHost = std::make_unique<ChildProcess>(COMPOSER_HOST_PATH,
                                               std::vector<std::string>{"--trace", mTracePath},
                                               mDirs.environment());
        ASSERT_TRUE(waitUntil([&] { return hostRegistered() || !mHost->running(); }));
        ASSERT_TRUE(hostRegistered()) << mHost->stderrText();
        mService = std::make_unique<ChildProcess>(DISPLAYOUTPUTD_PATH, std::vector<std::string>{},
                                                  mDirs.environment());
        const std::string instance = std::string(IDisplayOutputManager::descriptor) + "/default";
        ASSERT_TRUE(waitUntil([&] {
            ndk::SpAIBinder binder(AServiceManager_checkService(instance.c_str()));
            mManager = IDisplayOutputManager::fromBinder(binder);
            return mManager != nullptr || !mService->running();
        }));
        ASSERT_NE(mManager, nullptr) << mService->stderrText();
    }

    bool hostRegistered() const { return IDisplayConfig::getService() != nullptr; }

    std::vector<std::string> trace() const { return splitLines(readFile(mTracePath)); }

    ScopedHostDirs mDirs;
    std::string mTracePath;
    std::unique_ptr<ChildProcess> mHost;
    std::unique_ptr<ChildProcess> mService;
    std::shared_ptr<IDisplayOutputManager> mManager;
};

TEST_P(ComposerEndToEndTest, SetDisplayOutputModeReachesTheBackendAndItsResultComesBack) {
    // The restore ran during the service's construction, before it registered.
    EXPECT_THAT(trace(), ElementsAreArray(GetParam().restore));

    int32_t result = -100;
    ASSERT_TRUE(mManager->setDisplayOutputMode(0, 16, &result).isOk());
    EXPECT_EQ(result, 0);
    std::vector<std::string> expected = GetParam().restore;
    expected.push_back(GetParam().modeLine);
    EXPECT_THAT(trace(), ElementsAreArray(expected));

    // A mode the display does not offer: the backend's code travels back unchanged.
    ASSERT_TRUE(mManager->setDisplayOutputMode(0, 7, &result).isOk());
    EXPECT_EQ(result, -22);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ComposerEndToEndTest,
                         ::testing::Values(PlatformCase{"Tv", "tv", {}, "setActiveMode 0 16"},
                                           PlatformCase{"NonTv", "phone", kDefaultRestore,
                                                        "setDisplayArgs 0 0 16 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
