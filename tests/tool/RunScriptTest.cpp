#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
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

using ::testing::EndsWith;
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
    std::string restored;               // what the service brings back at start, unwrapped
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
    if (std::regex_search(out, match,
                          std::regex(R"(\nRestored at start: ((.|\n)*?)\n +\(every setting)"))) {
        banner.restored = std::regex_replace(match[1].str(), std::regex(R"(\n +)"), " ");
    }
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

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The pid that the run's pid file gives for a process name, 0 when it names none.
pid_t pidInFile(const std::string& pidFile, const std::string& name) {
    std::smatch match;
    const std::string text = testsupport::readFile(pidFile);
    if (!std::regex_search(text, match, std::regex("(^|\n)" + name + " \\(pid (\\d+)\\)")))
        return 0;
    return std::stoi(match[2]);
}

// Seconds since midnight of each of the run log's lines that contain text (logcat's time stamp).
std::vector<double> logTimes(const std::string& log, const std::string& text) {
    std::vector<double> times;
    std::istringstream lines(log);
    std::string line;
    const std::regex stamp(R"(^\d\d-\d\d (\d\d):(\d\d):(\d\d\.\d+) )");
    std::smatch match;
    while (std::getline(lines, line)) {
        if (line.find(text) == std::string::npos || !std::regex_search(line, match, stamp))
            continue;
        times.push_back(std::stoi(match[1]) * 3600.0 + std::stoi(match[2]) * 60.0 +
                        std::stod(match[3]));
    }
    return times;
}

// The value of `export NAME=...` in an env file, as the script quoted it (no odd characters here).
std::string exported(const std::string& envFile, const std::string& name) {
    std::smatch match;
    const std::string text = testsupport::readFile(envFile);
    if (!std::regex_search(text, match, std::regex("export " + name + "=([^\n]*)\n"))) return "";
    return match[1];
}

// Whether something accepts TCP connections on 127.0.0.1:port.
bool listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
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
                    return out().find("; the settings stay for the next run.") !=
                                   std::string::npos ||
                           !script->running();
                },
                kReadyTimeout);
        ASSERT_TRUE(ready && script->running()) << out() << err();
        banner = parseBanner(out());
        // Both pids must be real: a 0 would make kill() signal this test's own process group.
        ASSERT_GT(banner.composerPid, 0) << out();
        ASSERT_GT(banner.servicePid, 0) << out();
        ASSERT_EQ(banner.source, "source " + envFile()) << out();
        registry = exported(envFile(), "HOST_SERVICE_DIR");
        ASSERT_FALSE(registry.empty()) << testsupport::readFile(envFile());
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
        EXPECT_FALSE(exists(registry)) << registry;
    }

    // Runs a printed line as a second terminal would: a fresh shell that sources the env file.
    Result runAsPrinted(const std::string& line) {
        return testsupport::runProgram(
                "/bin/bash", {"-c", banner.source + "\n" + line},
                ChildOptions{{}, {"HOST_SERVICE_DIR", "HOST_PROPERTY_DIR"}, "", false});
    }

    // Runs a printed line again and again, for at most 10 s, until it answers with output that
    // contains expected.
    bool answersWithin10s(const std::string& line, const std::string& expected) {
        return waitUntil([&] { return runAsPrinted(line).out.find(expected) != std::string::npos; },
                         std::chrono::seconds(10));
    }

    // Runs scripts/run on the given state directory, which it must refuse before it starts.
    Result runRefused(const std::string& state) const {
        return testsupport::runProgram(
                "/bin/bash", {RUN_SCRIPT_PATH, "--build-dir", BUILD_DIR, "--state-dir", state},
                ChildOptions{scriptEnv(tmp.path(), {}), {"XDG_RUNTIME_DIR"}, std::nullopt, false},
                kStopTimeout);
    }

    std::string stateDir() const { return tmp.path() + "/state"; }
    std::string envFile() const { return stateDir() + "/env"; }
    std::string out() const { return script->stdoutText(); }
    std::string err() const { return script->stderrText(); }

    testsupport::TempDir tmp;
    std::unique_ptr<ChildProcess> script;
    Banner banner;
    std::string registry;  // HOST_SERVICE_DIR of the run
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
    // Before anything was changed, the banner says what a restart keeps; the run below checks
    // that for one setting of each group it names.
    EXPECT_EQ(banner.restored,
              "ENHANCE_MODE, ENHANCE_BRIGHT, ENHANCE_CONTRAST, ENHANCE_SATURATION, smart "
              "backlight, reading mode, colour temperature")
            << out();
    ASSERT_EQ(runAsPrinted("displayoutputctl setColorTemperature 0 40").status, 0);
    ASSERT_EQ(runAsPrinted("displayoutputctl setReadingMode 0 true").status, 0);
    ASSERT_EQ(runAsPrinted("displayoutputctl setEnhanceComponent 0 ENHANCE_BRIGHT 70").status, 0);
    ASSERT_EQ(runAsPrinted("displayoutputctl setEnhanceComponent 0 ENHANCE_EDGE 80").status, 0);
    ASSERT_EQ(runAsPrinted("displayoutputctl setBlackWhiteMode 0 true").status, 0);
    ASSERT_EQ(runAsPrinted("displayoutputctl setHdmiFullscreen 0 true").status, 0);
    const std::string firstRegistry = registry;
    interrupt();

    ASSERT_NO_FATAL_FAILURE(start({}));
    EXPECT_EQ(banner.kept,
              "blackwhite_mode=1 color_temperature=40 enhance_bright=70 enhance_edge=80 "
              "reading_mode=1")
            << out();
    // The same registry: a shell that kept the exports of the run before reaches this one.
    EXPECT_EQ(registry, firstRegistry);
    Result old = testsupport::runProgram(
            DISPLAYOUTPUTCTL_PATH, {"getEnhanceComponent", "0", "ENHANCE_BRIGHT"},
            ChildOptions{{"HOST_SERVICE_DIR=" + firstRegistry}, {}, "", false});
    EXPECT_THAT(old.out, EndsWith(" -> 70\n")) << old.err;
    // What the banner leaves out: stored but not restored, or not stored at all.
    for (const std::string getter :
         {"getEnhanceComponent 0 ENHANCE_EDGE -> 50", "getBlackWhiteMode 0 -> false",
          "getHdmiFullscreen 0 -> false"}) {
        const size_t arrow = getter.find(" -> ");
        Result read = runAsPrinted("displayoutputctl " + getter.substr(0, arrow));
        EXPECT_THAT(read.out, EndsWith(getter.substr(arrow) + "\n")) << getter << read.err;
    }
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

// As init restarts a composer and, by its onrestart line, the service that used it: the whole
// system answers again, with the settings the new service restored to the new composer.
TEST_F(RunScriptTest, AKilledComposerBringsTheWholeSystemBackWithItsSettings) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    ASSERT_EQ(runAsPrinted("displayoutputctl setEnhanceComponent 0 ENHANCE_BRIGHT 70").status, 0);
    ASSERT_EQ(runAsPrinted("displayoutputctl setColorTemperature 0 40").status, 0);
    ASSERT_EQ(kill(banner.composerPid, SIGKILL), 0);

    // The brightness comes from the HAL: 70 only from a new composer that the restore reached.
    EXPECT_TRUE(
            answersWithin10s("displayoutputctl getEnhanceComponent 0 ENHANCE_BRIGHT", "-> 70\n"))
            << err();
    EXPECT_TRUE(script->running());
    const std::string pidFile = stateDir() + "/run.pid";
    const pid_t composer = pidInFile(pidFile, "composer-host");
    const pid_t service = pidInFile(pidFile, "displayoutputd");
    EXPECT_NE(composer, banner.composerPid);
    EXPECT_NE(service, banner.servicePid);
    EXPECT_TRUE(processGone(banner.servicePid));
    const std::string log = testsupport::readFile(stateDir() + "/run.log");
    for (const std::string& line :
         {"I scripts/run: composer-host (pid " + std::to_string(banner.composerPid) +
                  ") was killed by signal KILL",
          "I scripts/run: started composer-host again (pid " + std::to_string(composer) + ")",
          "I scripts/run: started displayoutputd again (pid " + std::to_string(service) + ")"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The new service sent the persisted colour temperature to the new composer.
    EXPECT_TRUE(std::regex_search(log, std::regex(" " + std::to_string(composer) +
                                                  " +\\d+ D SimulatedDisplay: setDisplayArgs 0 3 "
                                                  "8 80 -> 0\n")))
            << log;
    banner.composerPid = composer;
    banner.servicePid = service;
    interrupt();
}

// A service that keeps dying is started again no sooner than 5 s after its last start, as init
// throttles it, and each end is logged with its cause.
TEST_F(RunScriptTest, AServiceThatKeepsDyingIsRestartedAtMostEveryFiveSeconds) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    const std::string pidFile = stateDir() + "/run.pid";
    pid_t service = banner.servicePid;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(kill(service, round == 0 ? SIGKILL : SIGTERM), 0);
        const pid_t dead = service;
        ASSERT_TRUE(waitUntil(
                [&] {
                    service = pidInFile(pidFile, "displayoutputd");
                    return service != dead && service > 0 &&
                           runAsPrinted("displayoutputctl --wait-ms 0 version").status == 0;
                },
                std::chrono::seconds(15)))
                << err();
    }
    EXPECT_EQ(pidInFile(pidFile, "composer-host"), banner.composerPid);
    const std::string log = testsupport::readFile(stateDir() + "/run.log");
    EXPECT_NE(log.find("displayoutputd (pid " + std::to_string(banner.servicePid) +
                       ") was killed by signal KILL"),
              std::string::npos)
            << log;
    EXPECT_NE(log.find(") was killed by signal TERM"), std::string::npos) << log;
    // The second restart followed the first by its kill alone, yet waited out the 5 s.
    const std::vector<double> starts = logTimes(log, "I scripts/run: started displayoutputd again");
    ASSERT_EQ(starts.size(), 2u) << log;
    double apart = starts[1] - starts[0];
    if (apart < 0) apart += 24 * 3600;
    EXPECT_GE(apart, 4.9) << log;
    banner.servicePid = service;
    interrupt();
}

// The console is a client of the service: it outlives the service's restart, and when it dies
// itself it comes back at the page's address.
TEST_F(RunScriptTest, TheConsoleOutlivesARestartAndComesBackAtItsAddress) {
    ASSERT_NO_FATAL_FAILURE(start({"--console"}));
    std::smatch match;
    const std::string text = out();
    ASSERT_TRUE(
            std::regex_search(text, match, std::regex(R"(\nConsole: http://127\.0\.0\.1:(\d+)/ )")))
            << text;
    const int port = std::stoi(match[1]);
    const std::string pidFile = stateDir() + "/run.pid";
    const pid_t console = pidInFile(pidFile, "displayoutput-console");
    ASSERT_GT(console, 0);

    ASSERT_EQ(kill(banner.composerPid, SIGKILL), 0);
    ASSERT_TRUE(waitUntil(
            [&] {
                const pid_t service = pidInFile(pidFile, "displayoutputd");
                return service > 0 && service != banner.servicePid &&
                       runAsPrinted("displayoutputctl --wait-ms 0 version").status == 0;
            },
            std::chrono::seconds(10)))
            << err();
    EXPECT_EQ(pidInFile(pidFile, "displayoutput-console"), console);
    EXPECT_FALSE(processGone(console));

    ASSERT_EQ(kill(console, SIGKILL), 0);
    pid_t restarted = 0;
    EXPECT_TRUE(waitUntil(
            [&] {
                restarted = pidInFile(pidFile, "displayoutput-console");
                return restarted > 0 && restarted != console && listening(port);
            },
            std::chrono::seconds(10)))
            << err();
    EXPECT_NE(testsupport::readFile(stateDir() + "/run.log")
                      .find("I scripts/run: displayoutput-console (pid " + std::to_string(console) +
                            ") was killed by signal KILL"),
              std::string::npos);
    banner.composerPid = pidInFile(pidFile, "composer-host");
    banner.servicePid = pidInFile(pidFile, "displayoutputd");
    interrupt();
    EXPECT_TRUE(processGone(restarted));
}

// Whoever can rename an entry on the way to the state directory could swap it, and the env file
// in it, while the run goes on: such a path is refused before anything is made or written.
TEST_F(RunScriptTest, AStateDirectoryOnAPathOthersControlIsRefused) {
    const std::string open = tmp.path() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string link = tmp.path() + "/link";
    ASSERT_EQ(symlink(open.c_str(), link.c_str()), 0);
    struct Case {
        std::string state;
        std::string says;
    };
    std::vector<Case> cases = {
            {open + "/state",
             open + " on its path is writable by others and not sticky (mode 777)"},
            {link + "/state",
             open + " on its path is writable by others and not sticky (mode 777)"},
    };
    if (geteuid() == 0) {
        const std::string theirs = tmp.path() + "/theirs";
        ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        // The state directory itself is ours and private; its parent is not.
        const std::string state = theirs + "/state";
        ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
        cases.push_back(
                {state, theirs + " on its path belongs to uid 65534, neither you nor root"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Result result = runRefused(c.state);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_EQ(result.err,
                  "scripts/run: refusing state directory " + c.state + ": " + c.says + "\n");
        EXPECT_FALSE(exists(c.state + "/env"));
        EXPECT_FALSE(exists(c.state + "/lock"));
    }
    EXPECT_FALSE(exists(open + "/state"));
}

TEST_F(RunScriptTest, TvFlagStartsATvPlatformForThatRunOnly) {
    ASSERT_NO_FATAL_FAILURE(start({"--tv"}));
    EXPECT_NE(out().find("TV platform"), std::string::npos) << out();
    EXPECT_EQ(banner.restored, "nothing (a TV platform restores no setting at start)") << out();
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
