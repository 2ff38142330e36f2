#include <gtest/gtest.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RobustnessPaths.h"
#include "RunningSystem.h"
#include "WaitUntil.h"

namespace robustness {
namespace {

using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::RunningSystem;

// Far more than a server's whole limit, from one process.
constexpr int kFloodConnections = 5000;
// Long enough for every check while the flood is held; the flooder is killed when it ends.
constexpr auto kHoldFor = std::chrono::seconds(60);

std::string composerInstance() {
    return std::string(vendor::display::config::V1_0::IDisplayConfig::descriptor) + "/default";
}

// A process holding `count` connections to `instance` of the system, once it has made them all.
class Flood {
  public:
    Flood(const RunningSystem& system, int count, const std::string& instance)
        : mProcess(kHostileClientPath,
                   {"hold", std::to_string(count),
                    std::to_string(std::chrono::milliseconds(kHoldFor).count()), instance},
                   system.environment()) {}

    // Whether it holds them; false (with the reason in *why) if it ended or never got there.
    bool holding(std::string* why) {
        const bool held = testsupport::waitUntil(
                [&] {
                    return mProcess.stdoutText().find("held") != std::string::npos ||
                           !mProcess.running();
                },
                std::chrono::seconds(30));
        if (held && mProcess.stdoutText().find("held") != std::string::npos) return true;
        *why = mProcess.stdoutText() + mProcess.stderrText();
        return false;
    }
    // Exit 3: the machine does not let one process open that many descriptors.
    bool deniedDescriptors() {
        auto exit = mProcess.waitForExit(std::chrono::milliseconds(0));
        return exit.has_value() && exit->exited && exit->code == 3;
    }

  private:
    ChildProcess mProcess;
};

testsupport::ProgramResult runTool(const RunningSystem& system,
                                   const std::vector<std::string>& args) {
    ChildOptions options;
    options.env = system.environment();
    return testsupport::runProgram(DISPLAYOUTPUTCTL_PATH, args, options);
}

// One process holding thousands of connections to each server keeps nobody else out: a
// displayoutputd started meanwhile finds its HAL and serves setters with it, and the tool is
// answered.
TEST(ConnectionFloodTest, FreshServiceAndToolAreServedWhileAProcessHoldsThousandsOfConnections) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.startComposer());

    std::string why;
    Flood onComposer(system, kFloodConnections, composerInstance());
    if (!onComposer.holding(&why)) {
        if (onComposer.deniedDescriptors()) GTEST_SKIP() << why;
        FAIL() << why;
    }
    ASSERT_TRUE(system.startService()) << system.diagnostics();
    int32_t result = -1;
    ASSERT_TRUE(system.client()->setColorTemperature(0, 40, &result).isOk());
    EXPECT_EQ(result, 0) << system.diagnostics();
    EXPECT_EQ(system.service()->stderrText().find("failed to get hwcomposer service"),
              std::string::npos)
            << system.diagnostics();

    Flood onService(system, kFloodConnections, RunningSystem::serviceInstance());
    ASSERT_TRUE(onService.holding(&why)) << why;
    const auto version = runTool(system, {"version"});
    EXPECT_EQ(version.status, 0) << version.out << version.err;
    const auto get = runTool(system, {"getDisplayOutput", "0"});
    EXPECT_EQ(get.status, 0) << get.out << get.err;
}

// A server that is full for everyone says so: the tool reports that rather than a binder of the
// wrong type, and is served again once there is room.
TEST(ConnectionFloodTest, ToolSaysTheServiceIsFullWhileItHasNoRoom) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.startComposer());
    // Small enough that one process's share is the whole limit.
    ASSERT_TRUE(system.startService({"HOST_IPC_MAX_CONNECTIONS=4"})) << system.diagnostics();
    std::string why;
    {
        Flood flood(system, 8, RunningSystem::serviceInstance());
        ASSERT_TRUE(flood.holding(&why)) << why;
        const auto full = runTool(system, {"version"});
        EXPECT_EQ(full.status, 1) << full.out << full.err;
        EXPECT_NE(full.err.find("is full"), std::string::npos) << full.err;
        EXPECT_EQ(full.err.find("is not an"), std::string::npos) << full.err;
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return runTool(system, {"version"}).status == 0; }));
}

}  // namespace
}  // namespace robustness
