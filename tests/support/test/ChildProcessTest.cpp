/*
 * Runs short /bin/sh scripts to check what a child process receives, which status it reports and
 * what dies with it. The first two tests use runProgram and look at the finished result; the last
 * watches a live ChildProcess and then the process that it left behind.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "WaitUntil.h"

namespace testsupport {
namespace {

// Running, or stopped; not gone and not a zombie waiting for whoever reaps orphans.
bool alive(pid_t pid) {
    // Signal 0 only tests for existence, which a zombie still passes, hence the look at its state
    // below.
    if (kill(pid, 0) != 0) return false;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself contain ')', so the last one ends it. In "42 (sh)
    // S 1" it is at index 6 and the state letter at 8.
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

TEST(ChildProcessTest, ChildReadsTheInputAndSeesTheChangedEnvironment) {
    // Set in the parent so that the child would inherit it: printing "unset" then proves the
    // removal. An empty value would print [] instead.
    ScopedEnv gone("CHILD_PROCESS_TEST_GONE", "parent");
    ChildOptions options;
    options.env = {"CHILD_PROCESS_TEST_SET=1"};
    options.unsetEnv = {"CHILD_PROCESS_TEST_GONE"};
    options.input = "line one\n";
    const ProgramResult result = runProgram(
            "/bin/sh",
            {"-c",
             "cat; echo \"[$CHILD_PROCESS_TEST_SET][${CHILD_PROCESS_TEST_GONE-unset}]\"; "
             "echo problem >&2"},
            options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "line one\n[1][unset]\n");
    EXPECT_EQ(result.err, "problem\n");
}

TEST(ChildProcessTest, StatusIsTheExitCodeOrOneHundredTwentyEightPlusTheSignal) {
    const struct {
        const char* script;
        int status;
    } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const auto& c : cases) {
        EXPECT_EQ(runProgram("/bin/sh", {"-c", c.script}).status, c.status) << c.script;
    }
}

TEST(ChildProcessTest, DestroyingAGroupLeaderKillsWhatItStarted) {
    pid_t grandchild = 0;
    {
        ChildOptions options;
        options.ownProcessGroup = true;
        // The shell prints the pid of its background sleep and waits, so the leader is still alive
        // when it is destroyed.
        ChildProcess leader("/bin/sh", {"-c", "sleep 600 & echo $!; wait"}, options);
        ASSERT_TRUE(leader.started());
        // The newline shows that the whole pid has arrived, so stoi cannot read half a number.
        ASSERT_TRUE(waitUntil([&] { return leader.stdoutText().find('\n') != std::string::npos; }))
                << leader.stderrText();
        grandchild = std::stoi(leader.stdoutText());
        ASSERT_GT(grandchild, 0);
        ASSERT_TRUE(alive(grandchild));
    }
    // The orphan is reaped by some other process at its own pace, so its end is polled for.
    EXPECT_TRUE(waitUntil([&] { return !alive(grandchild); }));
}

}  // namespace
}  // namespace testsupport
