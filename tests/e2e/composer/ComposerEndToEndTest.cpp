#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RunningSystem.h"

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::testing::ElementsAreArray;
using testsupport::RunningSystem;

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
        ASSERT_TRUE(mSystem.ok());
        ASSERT_TRUE(mSystem.setProperty("ro.build.characteristics", GetParam().characteristics));
        // The host is started as a user would, with its defaults, before the service.
        ASSERT_TRUE(mSystem.startComposer()) << mSystem.diagnostics();
        ASSERT_TRUE(mSystem.startService()) << mSystem.diagnostics();
        mManager = mSystem.client();
        ASSERT_NE(mManager, nullptr) << mSystem.diagnostics();
    }

    std::vector<std::string> trace() const { return mSystem.traceLines(); }

    RunningSystem mSystem;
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
