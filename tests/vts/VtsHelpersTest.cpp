// The stand-in's VTS helpers: the instance lists come from what is declared and registered, and
// the printer names a test as the platform's does.

#include <aidl/Gtest.h>
#include <aidl/Vintf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hidl/GtestPrinter.h>
#include <hidl/ServiceManagement.h>
#include <unistd.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <fstream>
#include <string>
#include <vector>

#include "RunningSystem.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::testing::TestParamInfo;
using ::testsupport::RunningSystem;
using ::vendor::display::config::V1_0::IDisplayConfig;

TEST(VtsHelpersTest, InstanceNamesArePrintedAsTestNames) {
    const std::string aidl = std::string(IDisplayOutputManager::descriptor) + "/default";
    EXPECT_EQ("0_default", android::hardware::PrintInstanceNameToString(
                                   TestParamInfo<std::string>("default", 0)));
    EXPECT_EQ("1_vendor_display_output_IDisplayOutputManager_default",
              android::PrintInstanceNameToString(TestParamInfo<std::string>(aidl, 1)));
}

TEST(VtsHelpersTest, InstancesAreThoseRegisteredAndForAidlDeclared) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string aidl = std::string(IDisplayOutputManager::descriptor) + "/default";
    EXPECT_TRUE(android::hardware::getAllHalInstanceNames(IDisplayConfig::descriptor).empty());
    EXPECT_TRUE(android::getAidlHalInstanceNames(IDisplayOutputManager::descriptor).empty());

    ASSERT_TRUE(system.start()) << system.diagnostics();
    EXPECT_EQ(std::vector<std::string>{"default"},
              android::hardware::getAllHalInstanceNames(IDisplayConfig::descriptor));
    EXPECT_EQ(std::vector<std::string>{aidl},
              android::getAidlHalInstanceNames(IDisplayOutputManager::descriptor));
    // A prefix of a descriptor is not the descriptor.
    EXPECT_TRUE(
            android::hardware::getAllHalInstanceNames("vendor.display.config@1.0::IDisplay").empty());

    // Registered but not declared: a manifest that names another instance only, in the
    // <interface> form, and a symlink to the real fragment, which is not followed.
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string other = dir.path() + "/other.xml";
    std::ofstream(other) << "<manifest version=\"1.0\" type=\"device\"><hal format=\"aidl\">"
                            "<name>vendor.display.output</name><interface>"
                            "<name>IDisplayOutputManager</name><instance>other</instance>"
                            "</interface></hal></manifest>";
    const std::string link = dir.path() + "/link.xml";
    ASSERT_EQ(0, ::symlink(DISPLAYOUTPUTD_MANIFEST, link.c_str()));
    {
        testsupport::ScopedEnv manifests("HOST_VINTF_MANIFESTS", other + ":" + link);
        EXPECT_TRUE(android::getAidlHalInstanceNames(IDisplayOutputManager::descriptor).empty());
    }
    {
        testsupport::ScopedEnv manifests("HOST_VINTF_MANIFESTS",
                                         other + ":" + DISPLAYOUTPUTD_MANIFEST);
        EXPECT_EQ(std::vector<std::string>{aidl},
                  android::getAidlHalInstanceNames(IDisplayOutputManager::descriptor));
    }
}

}  // namespace
