/*
 * Runs a test's server in a child process and gives the test an interface pointer to it. The
 * constructor prepares the directories, and startServer launches the child with their environment,
 * works out the instance name from the same arguments and looks it up. A test calls startServer
 * before it touches mConfig, which is null until then.
 */
#pragma once

#include <gtest/gtest.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"

namespace hidltest {

// Fresh registry directories and a hidl_test_server child serving a FakeDisplayConfig, reached
// through IDisplayConfig::getService, which waits (bounded) until the child has registered.
class RemoteFixture : public ::testing::Test {
  protected:
    RemoteFixture() : mDirs(std::optional<std::string>("20000")) {}

    // A failed assertion returns from this helper only, so the calling test goes on unless it
    // checks for the failure.
    void startServer(const std::vector<std::string>& args = {}) {
        ASSERT_TRUE(mDirs.ok());
        mServer = std::make_unique<testsupport::ChildProcess>(HIDL_TEST_SERVER, args,
                                                              mDirs.environment());
        ASSERT_TRUE(mServer->started());
        std::string name = "default";
        // Writing i + 1 < size also keeps an empty list from wrapping below zero. As in the
        // server, the last --name wins.
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "--name") name = args[i + 1];
        }
        mConfig = ::vendor::display::config::V1_0::IDisplayConfig::getService(name);
        ASSERT_NE(mConfig, nullptr) << mServer->stderrText();
    }

    // Destruction runs upwards: interface pointer, child, then directories, which outlast both.
    testsupport::ScopedHostDirs mDirs;
    std::unique_ptr<testsupport::ChildProcess> mServer;
    ::android::sp<::vendor::display::config::V1_0::IDisplayConfig> mConfig;
};

}  // namespace hidltest
