/*
 * Starts a composer host and displayoutputd as real processes, changes two picture settings over
 * binder, kills the daemon and starts it again. SetUp brings the composer up before the test body
 * starts the service. The composer's trace runs on across both daemon runs, so the test marks its
 * length in between and checks what comes after the mark.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RunningSystem.h"

namespace {

using ::testing::ElementsAre;
using ::testsupport::RunningSystem;

constexpr auto kStartTimeout = std::chrono::seconds(20);

// displayoutputd between the sample composer host and a binder client, all real processes.
class DisplayOutputWithComposerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mSystem.ok());
        ASSERT_TRUE(mSystem.startComposer()) << mSystem.diagnostics();
    }

    std::vector<std::string> trace() const { return mSystem.traceLines(); }

    RunningSystem mSystem;
};

TEST_F(DisplayOutputWithComposerTest, RestartRestoresColorTemperatureAndReadingMode) {
    mSystem.startService();
    auto client = mSystem.client();
    ASSERT_NE(client, nullptr) << mSystem.diagnostics();

    int32_t result = -1;
    ASSERT_TRUE(client->setColorTemperature(0, 40, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(client->setReadingMode(0, true, &result).isOk());
    EXPECT_EQ(result, 0);

    ASSERT_TRUE(mSystem.service()->kill(SIGKILL));
    ASSERT_TRUE(mSystem.service()->waitForExit(kStartTimeout).has_value());
    client.reset();
    // Taken once the first daemon has exited, so none of its calls can land behind the mark.
    const size_t before = trace().size();

    mSystem.startService();
    auto restarted = mSystem.client();
    ASSERT_NE(restarted, nullptr) << mSystem.diagnostics();

    // Registration follows the restore, so its calls have all reached the composer by now.
    const std::vector<std::string> all = trace();
    // Keeps the iterator arithmetic below inside the vector.
    ASSERT_GE(all.size(), before);
    const std::vector<std::string> restore(all.begin() + static_cast<long>(before), all.end());
    // With reading mode on, the restore sends 122 for the colour temperature, while the 40 set
    // earlier is still read back below.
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
