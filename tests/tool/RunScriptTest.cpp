#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace tooltest {
namespace {

using testsupport::ChildOptions;
using testsupport::ChildProcess;
using testsupport::waitUntil;
using Result = testsupport::ProgramResult;

constexpr auto kReadyTimeout = std::chrono::seconds(60);
constexpr auto kStopTimeout = std::chrono::seconds(20);

// What the script printed once both processes were ready.
struct Banner {
    pid_t composerPid = 0;
    pid_t servicePid = 0;
    std::string exports;                // the export lines, as a shell would take them
    std::vector<std::string> examples;  // the example command lines
};

Banner parseBanner(const std::string& out) {
    Banner banner;
    std::smatch match;
    if (std::regex_search(
                out, match,
                std::regex(R"(composer-host \(pid (\d+)\) and displayoutputd \(pid (\d+)\))"))) {
        banner.composerPid = std::stoi(match[1]);
        banner.servicePid = std::stoi(match[2]);
    }
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  export ", 0) == 0) banner.exports += line + "\n";
        if (line.rfind("  /", 0) == 0) banner.examples.push_back(line);
    }
    return banner;
}

bool processGone(pid_t pid) {
    return pid > 0 && kill(pid, 0) != 0;
}

// The script's exit status, or nullopt while it still runs after kStopTimeout.
std::optional<int> stopStatus(ChildProcess& script) {
    const std::optional<testsupport::ExitStatus> status = script.waitForExit(kStopTimeout);
    if (!status) return std::nullopt;
    return status->shellStatus();
}

// No directory the script made in TMPDIR is left.
bool noRunDirsLeft(const std::string& tmp) {
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
        if (entry.path().filename().string().rfind("do-run.", 0) == 0) return false;
    }
    return true;
}

class RunScriptTest : public ::testing::Test {
  protected:
    // Starts the README's run command on the binaries of this build and waits for its banner.
    void start(const std::vector<std::string>& flags) {
        std::vector<std::string> args = {RUN_SCRIPT_PATH, "--build-dir", BUILD_DIR};
        args.insert(args.end(), flags.begin(), flags.end());
        // It leads a group of its own, so that the daemons it started go with it.
        script = std::make_unique<ChildProcess>(
                "/bin/bash", args,
                ChildOptions{{"TMPDIR=" + tmp.path()},
                             {"HOST_SERVICE_DIR", "HOST_PROPERTY_DIR"},
                             std::nullopt,
                             true});
        ASSERT_TRUE(script->started());
        const bool ready = waitUntil(
                [&] {
                    return out().find("Ctrl-C stops both.") != std::string::npos ||
                           !script->running();
                },
                kReadyTimeout);
        ASSERT_TRUE(ready && script->running()) << out() << err();
        banner = parseBanner(out());
        // Both pids must be real: a 0 would make kill() signal this test's own process group.
        ASSERT_GT(banner.composerPid, 0) << out();
        ASSERT_GT(banner.servicePid, 0) << out();
        ASSERT_FALSE(banner.exports.empty()) << out();
    }

    // Runs a printed line as a second terminal would: a fresh shell with only the exports.
    Result runAsPrinted(const std::string& line) {
        return testsupport::runProgram(
                "/bin/bash", {"-c", banner.exports + line},
                ChildOptions{{}, {"HOST_SERVICE_DIR", "HOST_PROPERTY_DIR"}, "", false});
    }

    std::string out() const { return script->stdoutText(); }
    std::string err() const { return script->stderrText(); }

    testsupport::TempDir tmp;
    std::unique_ptr<ChildProcess> script;
    Banner banner;
};

TEST_F(RunScriptTest, PrintedExamplesWorkAndCtrlCStopsBoth) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_GE(banner.examples.size(), 2u) << out();
    std::string outputs;
    for (const std::string& example : banner.examples) {
        Result result = runAsPrinted(example);
        EXPECT_EQ(result.status, 0) << example << "\n" << result.out << result.err;
        outputs += result.out;
    }
    EXPECT_NE(outputs.find("setDisplayOutputMode(display=0, mode=5) -> 0 (ok)"), std::string::npos)
            << outputs;
    EXPECT_NE(outputs.find("getDisplayOutputMode(display=0) -> 5"), std::string::npos) << outputs;

    script->kill(SIGINT);
    EXPECT_EQ(stopStatus(*script), 130) << err();
    EXPECT_NE(out().find("interrupted, stopping"), std::string::npos) << out();
    EXPECT_TRUE(processGone(banner.composerPid));
    EXPECT_TRUE(processGone(banner.servicePid));
    EXPECT_TRUE(noRunDirsLeft(tmp.path()));
}

TEST_F(RunScriptTest, SaysWhichProcessDiedAndStopsTheOther) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_EQ(kill(banner.servicePid, SIGKILL), 0);
    EXPECT_EQ(stopStatus(*script), 1);
    EXPECT_NE(err().find("displayoutputd exited"), std::string::npos) << err();
    EXPECT_TRUE(processGone(banner.composerPid));
    EXPECT_TRUE(noRunDirsLeft(tmp.path()));
}

TEST_F(RunScriptTest, TvFlagStartsATvPlatform) {
    ASSERT_NO_FATAL_FAILURE(start({"--tv"}));
    EXPECT_NE(out().find("TV platform"), std::string::npos) << out();
    ASSERT_FALSE(banner.examples.empty());
    // The printed tool path with an operation that only a TV platform refuses.
    const std::string tool = banner.examples[0].substr(0, banner.examples[0].find(" getDisplay"));
    Result result = runAsPrinted(tool + " --json setHdmiFullscreen 0 true");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"result\":-1"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tooltest
