#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::testing::ElementsAre;
using ::testsupport::ChildProcess;
using ::testsupport::readFile;
using ::testsupport::waitUntil;
using ::vendor::display::config::V1_0::IDisplayConfig;

constexpr auto kStartTimeout = std::chrono::seconds(20);

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// displayoutputd between the sample composer host and a binder client, all real processes.
class DisplayOutputWithComposerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mDirs.ok());
        mTracePath = mDirs.root() + "/composer-trace.txt";
        mComposer = std::make_unique<ChildProcess>(COMPOSER_HOST_PATH,
                                                   std::vector<std::string>{"--trace", mTracePath},
                                                   mDirs.environment());
        ASSERT_TRUE(waitUntil([] { return IDisplayConfig::getService("default") != nullptr; },
                              kStartTimeout))
                << mComposer->stderrText();
    }

    std::unique_ptr<ChildProcess> startDaemon() {
        return std::make_unique<ChildProcess>(DISPLAYOUTPUTD_PATH, std::vector<std::string>{},
                                              mDirs.environment());
    }

    static std::shared_ptr<IDisplayOutputManager> connect() {
        const std::string instance = std::string(IDisplayOutputManager::descriptor) + "/default";
        std::shared_ptr<IDisplayOutputManager> client;
        waitUntil(
                [&] {
                    ::ndk::SpAIBinder binder(AServiceManager_checkService(instance.c_str()));
                    if (binder.get() == nullptr) return false;
                    client = IDisplayOutputManager::fromBinder(binder);
                    int32_t version = 0;
                    return client != nullptr && client->getInterfaceVersion(&version).isOk();
                },
                kStartTimeout);
        return client;
    }

    std::vector<std::string> trace() const { return lines(readFile(mTracePath)); }

    ::testsupport::ScopedHostDirs mDirs;
    std::string mTracePath;
    std::unique_ptr<ChildProcess> mComposer;
};

TEST_F(DisplayOutputWithComposerTest, RestartRestoresColorTemperatureAndReadingMode) {
    auto first = startDaemon();
    auto client = connect();
    ASSERT_NE(client, nullptr) << first->stderrText();

    int32_t result = -1;
    ASSERT_TRUE(client->setColorTemperature(0, 40, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(client->setReadingMode(0, true, &result).isOk());
    EXPECT_EQ(result, 0);

    ASSERT_TRUE(first->kill(SIGKILL));
    ASSERT_TRUE(first->waitForExit(kStartTimeout).has_value());
    client.reset();
    const size_t before = trace().size();

    auto second = startDaemon();
    auto restarted = connect();
    ASSERT_NE(restarted, nullptr) << second->stderrText();

    // Registration follows the restore, so its calls have all reached the composer by now.
    const std::vector<std::string> all = trace();
    ASSERT_GE(all.size(), before);
    const std::vector<std::string> restore(all.begin() + static_cast<long>(before), all.end());
    EXPECT_THAT(restore, ElementsAre("setEnhanceComponent 0 1 50", "setEnhanceComponent 0 2 50",
                                     "setEnhanceComponent 0 6 50", "setDisplayArgs 0 3 8 122"));
    int32_t temperature = 0;
    ASSERT_TRUE(restarted->getColorTemperature(0, &temperature).isOk());
    EXPECT_EQ(temperature, 40);
    bool reading = false;
    ASSERT_TRUE(restarted->getReadingMode(0, &reading).isOk());
    EXPECT_TRUE(reading);
}

}  // namespace
