#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
    std::string source;                 // the line that sources the env file
    std::vector<std::string> examples;  // the example command lines after it
    std::string kept;                   // the settings it found from earlier runs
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
    if (std::regex_search(out, match, std::regex(R"(\nKept: +([^\n]*)\n)"))) banner.kept = match[1];
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  source ", 0) == 0) {
            banner.source = line.substr(2);
        } else if (!banner.source.empty() && line.rfind("  ", 0) == 0) {
            banner.examples.push_back(line.substr(2));
        } else if (!banner.source.empty() && line.empty() && !banner.examples.empty()) {
            break;
        }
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

// No registry the script made in TMPDIR is left.
bool noRunDirsLeft(const std::string& tmp) {
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
        if (entry.path().filename().string().rfind("do-run.", 0) == 0) return false;
    }
    return true;
}

// The value of `export NAME=...` in an env file, as the script quoted it (no odd characters here).
std::string exported(const std::string& envFile, const std::string& name) {
    std::smatch match;
    const std::string text = testsupport::readFile(envFile);
    if (!std::regex_search(text, match, std::regex("export " + name + "=([^\n]*)\n"))) return "";
    return match[1];
}

std::vector<std::string> scriptEnv(const std::string& tmp, const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"TMPDIR=" + tmp};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

class RunScriptTest : public ::testing::Test {
  protected:
    // Starts the README's run command on the binaries of this build, with its state in this
    // test's directory, and waits for its banner.
    void start(const std::vector<std::string>& flags, const std::vector<std::string>& env = {}) {
        script = spawn(flags, env);
        ASSERT_TRUE(script->started());
        const bool ready = waitUntil(
                [&] {
                    return out().find("Ctrl-C stops both") != std::string::npos ||
                           !script->running();
                },
                kReadyTimeout);
        ASSERT_TRUE(ready && script->running()) << out() << err();
        banner = parseBanner(out());
        // Both pids must be real: a 0 would make kill() signal this test's own process group.
        ASSERT_GT(banner.composerPid, 0) << out();
        ASSERT_GT(banner.servicePid, 0) << out();
        ASSERT_EQ(banner.source, "source " + envFile()) << out();
    }

    std::unique_ptr<ChildProcess> spawn(const std::vector<std::string>& flags,
                                        const std::vector<std::string>& env = {}) const {
        std::vector<std::string> args = {RUN_SCRIPT_PATH, "--build-dir", BUILD_DIR, "--state-dir",
                                         stateDir()};
        args.insert(args.end(), flags.begin(), flags.end());
        // It leads a group of its own, so that the daemons it started go with it. The registry
        // goes to TMPDIR, where the test can see what is left of it.
        return std::make_unique<ChildProcess>(
                "/bin/bash", args,
                ChildOptions{scriptEnv(tmp.path(), env),
                             {"HOST_SERVICE_DIR", "HOST_PROPERTY_DIR", "XDG_RUNTIME_DIR"},
                             std::nullopt,
                             true});
    }

    // Stops the script as Ctrl-C does and checks that it took everything of the run with it.
    void interrupt() {
        script->kill(SIGINT);
        EXPECT_EQ(stopStatus(*script), 130) << err();
        EXPECT_TRUE(processGone(banner.composerPid));
        EXPECT_TRUE(processGone(banner.servicePid));
        EXPECT_TRUE(noRunDirsLeft(tmp.path()));
    }

    // Runs a printed line as a second terminal would: a fresh shell that sources the env file.
    Result runAsPrinted(const std::string& line) {
        return testsupport::runProgram(
                "/bin/bash", {"-c", banner.source + "\n" + line},
                ChildOptions{{}, {"HOST_SERVICE_DIR", "HOST_PROPERTY_DIR"}, "", false});
    }

    std::string stateDir() const { return tmp.path() + "/state"; }
    std::string envFile() const { return stateDir() + "/env"; }
    std::string out() const { return script->stdoutText(); }
    std::string err() const { return script->stderrText(); }

    testsupport::TempDir tmp;
    std::unique_ptr<ChildProcess> script;
    Banner banner;
};

TEST_F(RunScriptTest, PrintedExamplesWorkAndCtrlCStopsBoth) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_GE(banner.examples.size(), 3u) << out();
    std::string outputs;
    for (const std::string& example : banner.examples) {
        Result result = runAsPrinted(example);
        EXPECT_EQ(result.status, 0) << example << "\n" << result.out << result.err;
        outputs += result.out;
    }
    EXPECT_NE(outputs.find("setColorTemperature(display=0, value=40) -> 0 (ok)"), std::string::npos)
            << outputs;
    EXPECT_NE(outputs.find("\n  colour temperature         25\n"), std::string::npos) << outputs;
    EXPECT_NE(outputs.find("getColorTemperature(display=0) -> 40"), std::string::npos) << outputs;

    // The registry is private to this user; the store is in the state directory.
    const std::string registry = exported(envFile(), "HOST_SERVICE_DIR");
    struct stat st {};
    ASSERT_EQ(lstat(registry.c_str(), &st), 0) << registry;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(exported(envFile(), "HOST_PROPERTY_DIR"), stateDir() + "/properties");

    // Both processes' lines are in the log and on the terminal.
    const std::string log = testsupport::readFile(stateDir() + "/run.log");
    for (const std::string& text : {log, err()}) {
        EXPECT_NE(text.find("displayoutputd: DisplayOutputManagerService is started"),
                  std::string::npos)
                << text;
        EXPECT_NE(text.find("SimulatedDisplay: setDisplayArgs 0 3 8 80 -> 0"), std::string::npos)
                << text;
    }

    interrupt();
    EXPECT_NE(out().find("interrupted, stopping"), std::string::npos) << out();
    EXPECT_FALSE(std::filesystem::exists(envFile()));
}

TEST_F(RunScriptTest, SettingsSurviveARestartUntilFresh) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    EXPECT_EQ(banner.kept, "nothing yet");
    ASSERT_EQ(runAsPrinted("displayoutputctl setColorTemperature 0 40").status, 0);
    ASSERT_EQ(runAsPrinted("displayoutputctl setReadingMode 0 true").status, 0);
    interrupt();

    ASSERT_NO_FATAL_FAILURE(start({}));
    EXPECT_EQ(banner.kept, "color_temperature=40 reading_mode=1") << out();
    Result read = runAsPrinted("displayoutputctl getColorTemperature 0");
    EXPECT_EQ(read.out, "getColorTemperature(display=0) -> 40\n") << read.err;
    // The service pushed them back to the HAL at start: 40 with reading mode on is 122.
    EXPECT_NE(err().find("SimulatedDisplay: setDisplayArgs 0 3 8 122 -> 0"), std::string::npos)
            << err();
    interrupt();

    ASSERT_NO_FATAL_FAILURE(start({"--fresh"}));
    EXPECT_EQ(banner.kept, "nothing yet");
    read = runAsPrinted("displayoutputctl getColorTemperature 0");
    EXPECT_EQ(read.out, "getColorTemperature(display=0) -> 25\n") << read.err;
    interrupt();
}

TEST_F(RunScriptTest, ASecondRunOnTheSameStateIsRefusedAndNamesTheFirst) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    Result second = testsupport::runProgram(
            "/bin/bash",
            {RUN_SCRIPT_PATH, "--build-dir", BUILD_DIR, "--state-dir", stateDir(), "--fresh"},
            ChildOptions{scriptEnv(tmp.path(), {}), {"XDG_RUNTIME_DIR"}, std::nullopt, false},
            kStopTimeout);
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_NE(second.err.find(stateDir() + " is in use by another run: scripts/run (pid " +
                              std::to_string(script->pid()) + "), composer-host (pid " +
                              std::to_string(banner.composerPid) + "), displayoutputd (pid " +
                              std::to_string(banner.servicePid) + ")"),
              std::string::npos)
            << second.err;
    // The first run is untouched: its env file still points at it, and it answers.
    Result answer = runAsPrinted("displayoutputctl getColorTemperature 0");
    EXPECT_EQ(answer.status, 0) << answer.err;
    interrupt();
}

TEST_F(RunScriptTest, SaysWhichProcessDiedAndStopsTheOther) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_EQ(kill(banner.servicePid, SIGKILL), 0);
    EXPECT_EQ(stopStatus(*script), 1);
    EXPECT_NE(err().find("displayoutputd exited"), std::string::npos) << err();
    EXPECT_TRUE(processGone(banner.composerPid));
    EXPECT_TRUE(noRunDirsLeft(tmp.path()));
}

TEST_F(RunScriptTest, TvFlagStartsATvPlatformForThatRunOnly) {
    ASSERT_NO_FATAL_FAILURE(start({"--tv"}));
    EXPECT_NE(out().find("TV platform"), std::string::npos) << out();
    // An operation that only a TV platform refuses.
    Result result = runAsPrinted("displayoutputctl --json setHdmiFullscreen 0 true");
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.out.find("\"result\":-1"), std::string::npos) << result.out;
    interrupt();

    // The platform is a build property, not a setting: the next run is the default one again.
    ASSERT_NO_FATAL_FAILURE(start({}));
    result = runAsPrinted("displayoutputctl setHdmiFullscreen 0 true");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    interrupt();
}

// The example that --help gives for ANDROID_LOG_TAGS does what it says.
TEST_F(RunScriptTest, TheDocumentedLogFilterSilencesTheComposersCallLines) {
    Result help = testsupport::runProgram("/bin/bash", {RUN_SCRIPT_PATH, "--help"});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(help.out, match,
                                  std::regex(R"(ANDROID_LOG_TAGS='([^']*)' scripts/run +all but)")))
            << help.out;
    ASSERT_NO_FATAL_FAILURE(start({}, {"ANDROID_LOG_TAGS=" + match[1].str()}));
    ASSERT_EQ(runAsPrinted("displayoutputctl setColorTemperature 0 40").status, 0);
    interrupt();
    const std::string log = testsupport::readFile(stateDir() + "/run.log");
    EXPECT_EQ(log.find("SimulatedDisplay"), std::string::npos) << log;
    EXPECT_NE(log.find("DisplayOutputManagerService is started"), std::string::npos) << log;
}

}  // namespace
}  // namespace tooltest
