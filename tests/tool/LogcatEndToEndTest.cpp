/*
 * Runs logcat on a log made from the stderr of a real composer and service, and checks which lines
 * it prints. The fixture starts the system, provokes one error line and copies both outputs into a
 * temporary file, which logcat finds through HOST_LOG_FILE. That file is a snapshot: later service
 * output reaches it only when a test writes it there. One test takes finished dumps under various
 * filters; the other keeps logcat running while the file grows and is then replaced.
 */
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningSystem.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace tooltest {
namespace {

using testsupport::ChildOptions;
using testsupport::RunningSystem;

// The search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
        ++count;
    }
    return count;
}

// Every line of text holds part.
bool everyLineHas(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) == std::string::npos) return false;
    }
    // Text without lines gets here too, so callers must check separately that something was
    // printed.
    return true;
}

// The log of a real composer-host and displayoutputd, as scripts/run keeps it: a line of the
// script, then both processes' lines.
class LogcatEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(system.start()) << system.diagnostics();
        // An ERROR line of the service, whatever its debug switch.
        runCtl({"setDisplayOutput", "0", "0x020a"});
        // The service's stderr arrives asynchronously; without this wait the snapshot could miss
        // the error line both tests look for.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return system.service()->stderrText().find("device type error") != std::string::npos;
        }));
        log = dir.path() + "/run.log";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // any logcat opens the file.
        std::ofstream(log) << "--- scripts/run started\n"
                           << system.composer()->stderrText() << system.service()->stderrText();
    }

    void runCtl(const std::vector<std::string>& args) {
        testsupport::runProgram(DISPLAYOUTPUTCTL_PATH, args,
                                ChildOptions{system.environment(), {}, "", false});
    }

    testsupport::ProgramResult logcat(const std::vector<std::string>& args,
                                      std::vector<std::string> env = {}) {
        // This process's own filter is no part of the case.
        std::vector<std::string> unset;
        if (env.empty()) unset.push_back("ANDROID_LOG_TAGS");
        // This must follow the emptiness check above, since env is never empty from here on.
        env.push_back("HOST_LOG_FILE=" + log);
        return testsupport::runProgram(LOGCAT_PATH, args, ChildOptions{env, unset, "", false});
    }

    RunningSystem system;
    testsupport::TempDir dir;
    std::string log;
};

TEST_F(LogcatEndToEndTest, DumpsTheLinesItsFiltersPass) {
    const std::string composerPid = std::to_string(system.composer()->pid());
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string everyLine;  // what each line shown holds
        const char* shown;      // one line among them
    };
    // The spaces around a needle stop it matching inside a longer number: " 41 " is not found in "
    // 1415 ".
    const Case cases[] = {
            {{"-d", "-s", "displayoutputd"}, {}, " displayoutputd: ", "platform is default"},
            {{"-d", "*:E"}, {}, " E ", "setDisplayOutput: device type error"},
            {{"-d"}, {"ANDROID_LOG_TAGS=*:e"}, " E ", "device type error"},
            {{"-d", "SimulatedDisplay:S", "composer-host:S"},
             {},
             " displayoutputd: ",
             "DisplayOutputManagerService is started"},
            {{"-d", "--pid", composerPid}, {}, " " + composerPid + " ", "SimulatedDisplay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const testsupport::ProgramResult result = logcat(c.args, c.env);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
        EXPECT_TRUE(everyLineHas(result.out, c.everyLine)) << result.out;
        // The script's line has no priority, tag or pid, so each of these filters has to drop it.
        EXPECT_EQ(result.out.find("--- scripts/run"), std::string::npos);
    }
    // Without a filter every line shows, the script's own too.
    const testsupport::ProgramResult all = logcat({"-d"});
    EXPECT_EQ(all.out, testsupport::readFile(log));

    EXPECT_EQ(logcat({"-d", "displayoutputd:x"}).status, 2);
    // The logcat() helper always sets HOST_LOG_FILE, so this case starts the program directly.
    const testsupport::ProgramResult unset = testsupport::runProgram(
            LOGCAT_PATH, {"-d"}, ChildOptions{{}, {"HOST_LOG_FILE"}, "", false});
    EXPECT_EQ(unset.status, 1);
    EXPECT_NE(unset.err.find("HOST_LOG_FILE is unset"), std::string::npos) << unset.err;
}

TEST_F(LogcatEndToEndTest, FollowsTheLogAndTheNextRunsLog) {
    testsupport::ChildProcess follow(LOGCAT_PATH, {"-s", "displayoutputd:E"},
                                     {"HOST_LOG_FILE=" + log});
    ASSERT_TRUE(follow.started());
    // Seeing the first error before the file changes proves that the second one comes from
    // following.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return countOf(follow.stdoutText(), "device type error") == 1;
    })) << follow.stdoutText()
        << follow.stderrText();

    // Searching from this offset skips the error from SetUp, which would otherwise end the wait
    // below at once.
    const size_t before = system.service()->stderrText().size();
    runCtl({"setDisplayOutput", "0", "0x020a"});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return system.service()->stderrText().find("device type error", before) != std::string::npos;
    }));
    std::ofstream(log, std::ios::app) << system.service()->stderrText().substr(before);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return countOf(follow.stdoutText(), "device type error") == 2;
    })) << follow.stdoutText();

    // The next run moves the log aside and starts a new one.
    ASSERT_EQ(::rename(log.c_str(), (log + ".1").c_str()), 0);
    // The text repeats what was appended before, but in a new file under the old path. The count
    // reaches 3 only if logcat notices that the path now names another file.
    std::ofstream(log) << system.service()->stderrText().substr(before);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return countOf(follow.stdoutText(), "device type error") == 3;
    })) << follow.stdoutText();
    EXPECT_TRUE(everyLineHas(follow.stdoutText(), " E displayoutputd: ")) << follow.stdoutText();
}

}  // namespace
}  // namespace tooltest
