#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningSystem.h"
#include "TempDir.h"
#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/Tool.h"

namespace tooltest {
namespace {

using displayoutputctl::AidlType;
using displayoutputctl::kExitFailed;
using displayoutputctl::kExitOk;
using displayoutputctl::kExitUsage;
using displayoutputctl::Operation;
using displayoutputctl::operations;
using testsupport::ChildOptions;
using testsupport::RunningSystem;
using Result = testsupport::ProgramResult;

// Runs displayoutputctl with args in this process's environment changed by env.
Result runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& input = "") {
    return testsupport::runProgram(DISPLAYOUTPUTCTL_PATH, args, ChildOptions{env, {}, input, false});
}

size_t countLines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

class ToolEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { start(false); }

    // Starts composer-host and displayoutputd, on a TV platform when tv holds, in place of the
    // ones running.
    void start(bool tv) {
        // The one running goes first: its directories are in this process's environment.
        system.reset();
        system = std::make_unique<RunningSystem>();
        if (tv) {
            ASSERT_TRUE(system->setProperty("ro.build.characteristics", "tv"));
        }
        ASSERT_TRUE(system->start()) << system->diagnostics();
    }

    // Runs displayoutputctl with args against the running system.
    Result tool(const std::vector<std::string>& args, const std::string& input = "") const {
        return runTool(args, system->environment(), input);
    }

    // Runs the tool and expects it to succeed; returns its standard output.
    std::string ok(const std::vector<std::string>& args) {
        Result result = tool(args);
        EXPECT_EQ(result.status, kExitOk) << args[0] << ": " << result.out << result.err;
        return result.out;
    }

    std::unique_ptr<RunningSystem> system;
};

TEST_F(ToolEndToEndTest, EveryOperationIsReachableByName) {
    std::string calls;
    for (const Operation& operation : operations()) {
        // Reads before writes would be nicer, but any order must work: every call is answered.
        calls += operation.name;
        for (const auto& param : operation.params) {
            calls += param.type == AidlType::Boolean ? " false" : " 0";
        }
        calls += "\n";
    }
    Result result = tool({"--json", "--stdin"}, calls);
    EXPECT_EQ(result.status, kExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(countLines(result.out), operations().size()) << result.out;
    size_t pos = 0;
    for (const Operation& operation : operations()) {
        const size_t end = result.out.find('\n', pos);
        const std::string line = result.out.substr(pos, end - pos);
        EXPECT_EQ(line.rfind("{\"operation\":\"" + operation.name +
                                     "\",\"code\":" + std::to_string(operation.code) + ",",
                             0),
                  0u)
                << line;
        EXPECT_NE(line.find("\"result\":"), std::string::npos) << line;
        EXPECT_EQ(line.find("\"error\""), std::string::npos) << line;
        pos = end + 1;
    }
}

TEST_F(ToolEndToEndTest, DecodesTheOutputValueAndEnumNames) {
    // The sample composer host starts with an HDMI display in mode 10, modes 4, 5, 10 and 16,
    // HDCP 2.2 and an authorized device.
    EXPECT_EQ(ok({"getDisplayOutput", "0"}),
              "getDisplayOutput(display=0) -> 1034 (0x040a: port type DISPLAY_PORT_HDMI (4), "
              "mode 10)\n");
    EXPECT_EQ(ok({"getDisplayOutputType", "0"}),
              "getDisplayOutputType(display=0) -> 4 (DISPLAY_PORT_HDMI)\n");
    EXPECT_EQ(ok({"getSupportModes", "0", "4"}),
              "getSupportModes(display=0, type=4) -> [4, 5, 10, 16]\n");
    EXPECT_EQ(ok({"getConnectedHdcpLevel"}), "getConnectedHdcpLevel() -> 5 (HDCP_V2_2)\n");
    EXPECT_EQ(ok({"getAuthorizedStatus"}), "getAuthorizedStatus() -> 2 (AUTHORIZED)\n");
    EXPECT_EQ(ok({"getDisplayOutputPixelFormat", "0"}),
              "getDisplayOutputPixelFormat(display=0) -> 0 (PIXEL_FORMAT_AUTO)\n");
    EXPECT_EQ(ok({"isSupportHdmiMode", "0", "16"}),
              "isSupportHdmiMode(display=0, mode=16) -> true\n");
}

TEST_F(ToolEndToEndTest, ChangesTheOutputModeOnTheDefaultPlatform) {
    EXPECT_EQ(ok({"setDisplayOutputMode", "0", "5"}),
              "setDisplayOutputMode(display=0, mode=5) -> 0 (ok)\n");
    EXPECT_EQ(ok({"getDisplayOutputMode", "0"}), "getDisplayOutputMode(display=0) -> 5\n");
    EXPECT_EQ(ok({"--json", "setDisplayMargin", "0", "90", "95"}),
              R"({"operation":"setDisplayMargin","code":22,"args":{"display":0,"first":90,)"
              R"("second":95},"result":0,"meaning":"ok"})"
              "\n");
    EXPECT_EQ(ok({"--json", "getDisplayMargin", "0"}),
              R"({"operation":"getDisplayMargin","code":20,"args":{"display":0},"result":[90,95]})"
              "\n");
}

TEST_F(ToolEndToEndTest, TvPlatformSetsTheActiveModeAndRefusesFullscreen) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    EXPECT_EQ(ok({"setDisplayOutputMode", "0", "5"}),
              "setDisplayOutputMode(display=0, mode=5) -> 0 (ok)\n");
    EXPECT_EQ(ok({"getDisplayOutput", "0"}),
              "getDisplayOutput(display=0) -> 1029 (0x0405: port type DISPLAY_PORT_HDMI (4), "
              "mode 5)\n");
    EXPECT_EQ(ok({"--json", "setHdmiFullscreen", "0", "true"}),
              R"({"operation":"setHdmiFullscreen","code":15,"args":{"display":0,"value":true},)"
              R"("result":-1,"meaning":"refused or no HAL"})"
              "\n");
}

TEST_F(ToolEndToEndTest, VersionReportsTheInterface) {
    EXPECT_EQ(ok({"version"}), "IDisplayOutputManager version 2, hash notfrozen\n");
    EXPECT_EQ(ok({"--json", "version"}), "{\"version\":2,\"hash\":\"notfrozen\"}\n");
}

TEST_F(ToolEndToEndTest, RawCallReachesTheSameOperation) {
    // Status header EX_NONE, then the output value.
    EXPECT_EQ(ok({"call", "2", "i32", "0"}), "Result: Parcel(00000000 0000040a) = [0, 1034]\n");
    EXPECT_EQ(ok({"call", "6", "i32", "0", "i32", "16"}),
              "Result: Parcel(00000000 00000000) = [0, 0]\n");
    EXPECT_EQ(ok({"getDisplayOutputMode", "0"}), "getDisplayOutputMode(display=0) -> 16\n");
    EXPECT_EQ(ok({"--json", "call", "14", "i32", "0"}),
              "{\"code\":14,\"args\":[0],\"reply\":[0,0]}\n");

    Result unknown = tool({"call", "0x99"});
    EXPECT_EQ(unknown.status, kExitFailed);
    EXPECT_NE(unknown.out.find("STATUS_UNKNOWN_TRANSACTION"), std::string::npos) << unknown.out;
}

TEST_F(ToolEndToEndTest, BadInputFailsWithOneLineAndCallsNothing) {
    const std::vector<std::vector<std::string>> cases = {
            {"setDisplayOutputMod", "0", "7"},            // unknown operation
            {"setDisplayOutputMode", "0"},                // too few arguments
            {"getDisplayOutput", "0", "1"},               // too many
            {"setDisplayOutputMode", "0", "seven"},       // not a number
            {"setDisplayOutputMode", "0", "2147483648"},  // out of 32-bit range
            {"setHdmiFullscreen", "0", "maybe"},          // not a boolean
            {"call", "6", "f32", "1"},                    // unknown raw type
    };
    for (const auto& args : cases) {
        Result result = tool(args);
        EXPECT_EQ(result.status, kExitUsage) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        EXPECT_EQ(countLines(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find("usage: displayoutputctl"), std::string::npos) << result.err;
    }
    // Nothing was called: the mode is still the one the service started with.
    EXPECT_EQ(ok({"getDisplayOutputMode", "0"}), "getDisplayOutputMode(display=0) -> 0\n");
}

TEST_F(ToolEndToEndTest, MissingServiceGivesAClearMessageAfterABoundedWait) {
    testsupport::TempDir empty;
    const std::vector<std::string> env = {"HOST_SERVICE_DIR=" + empty.path(),
                                          "HOST_PROPERTY_DIR=" + empty.path()};
    Result result = runTool({"--wait-ms", "200", "getDisplayOutput", "0"}, env);
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "displayoutputctl: service vendor.display.output.IDisplayOutputManager/default is "
              "not running (waited 200 ms for it)\n");
}

TEST_F(ToolEndToEndTest, ServiceThatDiedIsReportedNotAwaited) {
    system->service()->kill(SIGKILL);
    ASSERT_TRUE(system->service()->waitForExit(std::chrono::seconds(10)));
    Result result = tool({"--wait-ms", "0", "getDisplayOutput", "0"});
    EXPECT_EQ(result.status, kExitFailed);
    // Its stale socket may still be found, then the call meets a dead peer.
    EXPECT_TRUE(result.err.find("is not running") != std::string::npos ||
                result.out.find("STATUS_DEAD_OBJECT") != std::string::npos)
            << result.err << result.out;
}

TEST_F(ToolEndToEndTest, ServiceThatDoesNotAnswerIsGivenUpOnAfterTheReplyTimeout) {
    // A stopped process still takes connections and requests into its sockets, and answers none.
    struct Case {
        const char* stopped;
        testsupport::ChildProcess* process;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
            // The service answers who it is, then waits for its HAL in the call.
            {"composer", system->composer(),
             "getDisplayOutput(display=0) failed: transaction failed: STATUS_TIMED_OUT (-110), "
             "no reply in time (--timeout-ms)\n",
             ""},
            {"service", system->service(), "",
             "displayoutputctl: service vendor.display.output.IDisplayOutputManager/default did "
             "not answer within 300 ms\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopped);
        ASSERT_TRUE(c.process->kill(SIGSTOP));
        Result result = testsupport::runProgram(
                DISPLAYOUTPUTCTL_PATH, {"--timeout-ms", "300", "getDisplayOutput", "0"},
                ChildOptions{system->environment(), {}, std::nullopt, false},
                std::chrono::seconds(10));
        ASSERT_TRUE(c.process->kill(SIGCONT));
        EXPECT_EQ(result.status, kExitFailed);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    // Both carry on once they run again.
    EXPECT_EQ(tool({"getDisplayOutput", "0"}).status, kExitOk);
}

}  // namespace
}  // namespace tooltest
