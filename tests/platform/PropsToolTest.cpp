/*
 * Runs the setprop and getprop programs as child processes and checks their exit codes and exact
 * output text. The fixture gives each test its own host directories and hands their environment to
 * each child, so a value set by one process reaches the next through the property store and not
 * through memory. Tests therefore chain calls: a setprop prepares the state that a later getprop
 * shows.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"

namespace {

struct Result {
    int code;
    std::string out;
    std::string err;
};

class PropsToolTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no tool runs without its
    // directories.
    void SetUp() override { ASSERT_TRUE(dirs_.ok()); }

    Result run(const char* tool, const std::vector<std::string>& args) {
        testsupport::ChildProcess child(tool, args, dirs_.environment());
        EXPECT_TRUE(child.started());
        // A child that gives no status is reported as code -1, which also fails the checks for 0.
        // The EXPECTs do not stop the function, so a Result comes back either way.
        const std::optional<testsupport::ExitStatus> status = child.waitForExit();
        EXPECT_TRUE(status && status->exited);
        return {status ? status->code : -1, child.stdoutText(), child.stderrText()};
    }
    Result getprop(const std::vector<std::string>& args) { return run(GETPROP_PATH, args); }
    Result setprop(const std::vector<std::string>& args) { return run(SETPROP_PATH, args); }

    testsupport::ScopedHostDirs dirs_;
};

TEST_F(PropsToolTest, SetThenGetAndListInThePlatformForm) {
    EXPECT_EQ(setprop({"persist.vendor.display.brightness", "50"}).code, 0);
    EXPECT_EQ(setprop({"a.first", "with blanks"}).code, 0);
    const Result one = getprop({"persist.vendor.display.brightness"});
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out, "50\n");
    const Result all = getprop({});
    EXPECT_EQ(all.code, 0);
    // The list is ordered by key, not by time of writing: a.first was set second but comes first.
    EXPECT_EQ(all.out, "[a.first]: [with blanks]\n[persist.vendor.display.brightness]: [50]\n");
}

TEST_F(PropsToolTest, GetpropOfAMissingKeyPrintsTheDefaultOrAnEmptyLine) {
    EXPECT_EQ(getprop({"no.such.key"}).out, "\n");
    EXPECT_EQ(getprop({"no.such.key", "fallback"}).out, "fallback\n");
    EXPECT_EQ(setprop({"set.key", "v"}).code, 0);
    EXPECT_EQ(getprop({"set.key", "fallback"}).out, "v\n");
}

TEST_F(PropsToolTest, AProcessClearsADeadWritersLeftoverOnItsFirstRead) {
    EXPECT_EQ(setprop({"persist.test.key", "committed"}).code, 0);
    // What a writer killed before its rename leaves: pid_max is far below this pid.
    const std::string leftover = dirs_.propertyDir() + "/.persist.test.key.tmp.2147483000.0";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the tool starts.
    std::ofstream(leftover) << "torn";
    ASSERT_TRUE(std::ifstream(leftover).good());

    EXPECT_EQ(getprop({"persist.test.key"}).out, "committed\n");
    EXPECT_FALSE(std::ifstream(leftover).good());
}

struct FailureCase {
    bool set;  // setprop, else getprop
    std::vector<std::string> args;
    std::string errorText;
};

TEST_F(PropsToolTest, BadInputGetsAClearErrorAndNonZeroExit) {
    // PROP_VALUE_MAX is 92 with the terminating null, so 91 characters fit and 92 are one too
    // many.
    const std::vector<FailureCase> cases = {
            {true, {"../escape", "v"}, "invalid property name '../escape'"},
            {true, {"a..b", "v"}, "invalid property name"},
            {true, {"", "v"}, "invalid property name"},
            {true, {"ok.key", std::string(92, 'v')}, "invalid value for 'ok.key'"},
            {true, {"only.key"}, "usage: setprop KEY VALUE"},
            {true, {}, "usage: setprop KEY VALUE"},
            {true, {"a", "b", "c"}, "usage: setprop KEY VALUE"},
            {false, {"a/b"}, "invalid property name 'a/b'"},
            {false, {"a", "b", "c"}, "usage: getprop [KEY [DEFAULT]]"},
    };
    for (const FailureCase& c : cases) {
        const Result r = c.set ? setprop(c.args) : getprop(c.args);
        EXPECT_NE(r.code, 0) << c.errorText;
        EXPECT_NE(r.err.find(c.errorText), std::string::npos) << r.err;
    }
    // An empty list shows that none of the refused writes left a key behind.
    EXPECT_EQ(getprop({}).out, "");
}

TEST_F(PropsToolTest, ReadOnlyPropertyCanBeSetOnce) {
    EXPECT_EQ(setprop({"ro.build.characteristics", "tv"}).code, 0);
    const Result again = setprop({"ro.build.characteristics", "default"});
    EXPECT_NE(again.code, 0);
    EXPECT_NE(again.err.find("read-only"), std::string::npos) << again.err;
    EXPECT_EQ(getprop({"ro.build.characteristics"}).out, "tv\n");
}

}  // namespace
