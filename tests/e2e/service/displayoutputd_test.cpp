/*
 * Runs displayoutputd as a child process against a mock HAL served from the test process, and
 * talks to it as a binder client. SetUp gives the mock two setters that write each call as text
 * into a locked list. A test then starts the daemon, obtains a client and compares the list with
 * the calls it expects. The mock has to be up before the daemon starts, because the daemon sends
 * its restore calls while starting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MockDisplayConfig.h"
#include "RunningSystem.h"

namespace {

using ::servicetest::MockDisplayConfig;
using ::servicetest::ScopedMockDisplayConfig;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testsupport::RunningSystem;

// Bounds each wait for a daemon to exit, so that one which keeps running fails the test instead of
// blocking it.
constexpr auto kStartTimeout = std::chrono::seconds(20);

// What the HAL received, as text, from the serving threads.
class HalCalls {
  public:
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(std::move(call));
    }
    // Returns a copy, so the test can compare it while a serving thread adds further calls.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls.size();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.clear();
    }

  private:
    // Mutable, so that the const readers can lock it too.
    mutable std::mutex mMutex;
    std::vector<std::string> mCalls;
};

// The restore of a service started with nothing persisted.
const std::vector<std::string> kDefaultRestore = {
        "setEnhanceComponent(0, 1, 50)",
        "setEnhanceComponent(0, 2, 50)",
        "setEnhanceComponent(0, 6, 50)",
        "setDisplayArgs(0, 3, 8, 50)",
};

class DisplayOutputDaemonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mSystem.ok());
        // displayoutputd reaches the mock over IPC: serve it on two threads of this process.
        ::android::hardware::configureRpcThreadpool(2, false);
        mHal = std::make_unique<ScopedMockDisplayConfig<>>();
        // Records before it answers: when a client's setter has returned, the HAL call it waited
        // for is already in the list.
        ON_CALL(**mHal, setDisplayArgs(_, _, _, _))
                .WillByDefault([this](int32_t display, int32_t cmd, int32_t arg, int32_t value) {
                    mCalls.record("setDisplayArgs(" + std::to_string(display) + ", " +
                                  std::to_string(cmd) + ", " + std::to_string(arg) + ", " +
                                  std::to_string(value) + ")");
                    return 0;
                });
        ON_CALL(**mHal, setEnhanceComponent(_, _, _))
                .WillByDefault([this](int32_t display, ::servicetest::hal::EnhanceItem item,
                                      int32_t value) {
                    // The item is written as its number, so an entry reads like
                    // "setEnhanceComponent(0, 1, 50)" and can be compared with kDefaultRestore.
                    mCalls.record("setEnhanceComponent(" + std::to_string(display) + ", " +
                                  std::to_string(static_cast<int32_t>(item)) + ", " +
                                  std::to_string(value) + ")");
                    return 0;
                });
    }

    // Declared before mHal, so it is destroyed after the mock whose actions write into it.
    HalCalls mCalls;
    std::unique_ptr<ScopedMockDisplayConfig<>> mHal;
    // Last, so that the daemons it started end before the mock they call goes.
    RunningSystem mSystem;
};

TEST_F(DisplayOutputDaemonTest, StartRestoresThenServesOverIpc) {
    mSystem.startService();
    ::testsupport::ChildProcess* daemon = mSystem.service();
    // Tells a process that could not be launched from one that ran but gave no client, which the
    // next check reports with its stderr.
    ASSERT_TRUE(daemon->started());

    auto client = mSystem.client();
    ASSERT_NE(client, nullptr) << daemon->stderrText();

    // The restore runs in the constructor, before the service is registered.
    EXPECT_EQ(mCalls.calls(), kDefaultRestore);
    ASSERT_TRUE(client->debug(true).isOk());
    int32_t version = 0;
    ASSERT_TRUE(client->getInterfaceVersion(&version).isOk());
    EXPECT_EQ(version, 2);
    std::string hash;
    ASSERT_TRUE(client->getInterfaceHash(&hash).isOk());
    EXPECT_EQ(hash, "notfrozen");

    // Read after debug(true) has returned, since the two debug lines looked for below are expected
    // from that call.
    const std::string log = daemon->stderrText();
    for (const char* line : {"DisplayOutputManagerService is started",
                             "DisplayOutputManagerService current version V2.2.0",
                             "platform is default", "debug : 1", "debug:open"}) {
        EXPECT_THAT(log, HasSubstr(line));
    }
    EXPECT_TRUE(daemon->running());
}

TEST_F(DisplayOutputDaemonTest, SecondDaemonDiesOnTheTakenName) {
    mSystem.startService();
    ::testsupport::ChildProcess* first = mSystem.service();
    auto client = mSystem.client();
    ASSERT_NE(client, nullptr) << first->stderrText();

    // The client obtained above shows that the first daemon already holds the name. Without that
    // step the two could race for it, and either one might abort.
    auto second = mSystem.spawnService();
    const auto status = second->waitForExit(kStartTimeout);
    ASSERT_TRUE(status.has_value()) << "the second displayoutputd kept running";
    // The daemon has to end by the signal of an abort, not by an ordinary exit with some code.
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGABRT);
    // FATAL, under the default tag: the program name.
    EXPECT_THAT(second->stderrText(),
                HasSubstr(" F displayoutputd: Check failed: status == STATUS_OK "));

    // The first one keeps its name and serves on.
    EXPECT_TRUE(client->debug(false).isOk());
    EXPECT_TRUE(first->running());
}

TEST_F(DisplayOutputDaemonTest, PictureSettingsSurviveARestart) {
    mSystem.startService();
    auto client = mSystem.client();
    ASSERT_NE(client, nullptr) << mSystem.service()->stderrText();

    int32_t result = -1;
    ASSERT_TRUE(client->setColorTemperature(0, 40, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(client->setReadingMode(0, true, &result).isOk());
    EXPECT_EQ(result, 0);
    std::vector<std::string> expected = kDefaultRestore;
    // The temperature 40 reaches the HAL as 80, and reading mode then sends 122 with the same
    // command and argument. Each setter adds one call to the four of the restore.
    expected.push_back("setDisplayArgs(0, 3, 8, 80)");
    expected.push_back("setDisplayArgs(0, 3, 8, 122)");
    EXPECT_EQ(mCalls.calls(), expected);

    // No orderly stop: what was written must be on disk already.
    ASSERT_TRUE(mSystem.service()->kill(SIGKILL));
    ASSERT_TRUE(mSystem.service()->waitForExit(kStartTimeout).has_value());
    // This proxy belongs to the dead process; the restarted daemon needs a new one.
    client.reset();
    // Cleared after the exit and before the new start, so the list compared below holds the second
    // daemon's calls alone.
    mCalls.clear();

    mSystem.startService();
    auto restarted = mSystem.client();
    ASSERT_NE(restarted, nullptr) << mSystem.service()->stderrText();

    // The restore sends 122 once and does not replay the 80 before it. The 40 is kept apart from
    // the value sent, so it can still be read back while reading mode is on.
    EXPECT_THAT(mCalls.calls(),
                ElementsAre("setEnhanceComponent(0, 1, 50)", "setEnhanceComponent(0, 2, 50)",
                            "setEnhanceComponent(0, 6, 50)", "setDisplayArgs(0, 3, 8, 122)"));
    int32_t temperature = 0;
    ASSERT_TRUE(restarted->getColorTemperature(0, &temperature).isOk());
    EXPECT_EQ(temperature, 40);
    bool reading = false;
    ASSERT_TRUE(restarted->getReadingMode(0, &reading).isOk());
    EXPECT_TRUE(reading);
}

}  // namespace
