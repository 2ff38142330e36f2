// Registration and lookup within one process, and the thread pool's preconditions.
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <optional>
#include <string>

#include "FakeDisplayConfig.h"
#include "ScopedHostDirs.h"

namespace {

using ::android::sp;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::display::config::V1_0::IDisplayConfig;

// Within the registering process every lookup gives back the same pointer and not a proxy, so the
// comparisons are on object identity. Each test has its own directories, which keeps registered
// names from meeting.
TEST(ServiceManagementTest, LocallyRegisteredInstanceIsTheObjectItself) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    sp<IDisplayConfig> fake(new hidltest::FakeDisplayConfig);
    ASSERT_EQ(fake->registerAsService("local"), ::android::OK);
    sp<IDisplayConfig> found = IDisplayConfig::getService("local");
    EXPECT_EQ(found, fake);
    EXPECT_FALSE(found->isRemote());
    EXPECT_EQ(IDisplayConfig::tryGetService("local"), fake);
    EXPECT_EQ(IDisplayConfig::getService("local", true), fake);

    // Registering the name again from the same process replaces the object.
    sp<IDisplayConfig> replacement(new hidltest::FakeDisplayConfig);
    ASSERT_EQ(replacement->registerAsService("local"), ::android::OK);
    EXPECT_EQ(IDisplayConfig::getService("local"), replacement);
}

TEST(ServiceManagementTest, MissingInstanceIsNullWithoutWaiting) {
    testsupport::ScopedHostDirs dirs(std::optional<std::string>("0"));
    ASSERT_TRUE(dirs.ok());
    // Nothing was registered in these directories, so the waiting and the non-waiting lookups
    // alike must give null.
    EXPECT_EQ(IDisplayConfig::getService(), nullptr);
    EXPECT_EQ(IDisplayConfig::getService("default", true), nullptr);
    EXPECT_EQ(IDisplayConfig::tryGetService(), nullptr);
}

TEST(ServiceManagementTest, CastFollowsTheInterfaceChain) {
    sp<IDisplayConfig> fake(new hidltest::FakeDisplayConfig);
    sp<IBase> asBase = fake;
    // The static_cast turns castFrom's result into a plain strong pointer that can be compared.
    EXPECT_EQ(static_cast<sp<IDisplayConfig>>(IDisplayConfig::castFrom(asBase)), fake);
    // A bare IBase does not have IDisplayConfig in its chain, so the cast gives null. A null input
    // gives null too and is not an error.
    sp<IBase> plain(new IBase);
    EXPECT_EQ(static_cast<sp<IDisplayConfig>>(IDisplayConfig::castFrom(plain)), nullptr);
    EXPECT_EQ(static_cast<sp<IDisplayConfig>>(IDisplayConfig::castFrom(sp<IBase>())), nullptr);
}

// This relies on nothing in the process having configured the pool earlier, since the death test's
// child would inherit or repeat that state.
TEST(ServiceManagementDeathTest, JoiningAnUnconfiguredPoolAborts) {
    EXPECT_DEATH(::android::hardware::joinRpcThreadpool(),
                 "joinRpcThreadpool called before configureRpcThreadpool");
}

}  // namespace
