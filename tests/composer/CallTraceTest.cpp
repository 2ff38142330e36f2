/*
 * Checks that CallTrace turns calls into text lines and appends them whole to a file. format
 * builds the text, openFile attaches the file, and record adds one line to it. The tests read the
 * file back while the trace is still open, so a line held back in a buffer would be noticed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CallTrace.h"
#include "TempDir.h"

namespace composer {
namespace {

using ::testing::ElementsAre;

class CallTraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(mTemp.path().empty());
        mDir = mTemp.path();
        mPath = mDir + "/trace.txt";
    }
    // Opens the file afresh on each call and so sees what has been written up to that moment.
    std::vector<std::string> lines() const {
        std::ifstream in(mPath);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }

    testsupport::TempDir mTemp;
    std::string mDir;
    std::string mPath;
};

TEST_F(CallTraceTest, FormatWritesTheNameAndDecimalArguments) {
    EXPECT_EQ(CallTrace::format("setDisplayArgs", {0, 3, 8, 122}), "setDisplayArgs 0 3 8 122");
    // 4294967295 is the largest unsigned 32-bit value; arguments narrowed to a signed 32-bit type
    // would print it as -1.
    EXPECT_EQ(CallTrace::format("setActiveMode", {-1, 4294967295LL}),
              "setActiveMode -1 4294967295");
    EXPECT_EQ(CallTrace::format("getAuthorizedStatus", {}), "getAuthorizedStatus");
}

TEST_F(CallTraceTest, EachRecordIsOneLineAvailableAtOnce) {
    CallTrace trace;
    std::string error;
    ASSERT_TRUE(trace.openFile(mPath, &error)) << error;
    trace.record("setActiveMode 0 10", 0);
    EXPECT_THAT(lines(), ElementsAre("setActiveMode 0 10"));
    // The second argument, 10 here, does not appear in the written line.
    trace.record("getActiveMode 0", 10);
    EXPECT_THAT(lines(), ElementsAre("setActiveMode 0 10", "getActiveMode 0"));
    struct stat st {};
    // The mask drops the file type bits, leaving read and write for the owner alone.
    ASSERT_EQ(stat(mPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CallTraceTest, OpeningAppendsToAnExistingTrace) {
    std::ofstream(mPath) << "earlier\n";
    CallTrace trace;
    std::string error;
    ASSERT_TRUE(trace.openFile(mPath, &error)) << error;
    trace.record("configHdcp 1", 0);
    EXPECT_THAT(lines(), ElementsAre("earlier", "configHdcp 1"));
}

TEST_F(CallTraceTest, OpenFailsForAnUnwritablePath) {
    CallTrace trace;
    std::string error;
    EXPECT_FALSE(trace.openFile(mDir + "/missing/trace.txt", &error));
    EXPECT_FALSE(error.empty());
    // Recording after a failed open must simply return; a crash here would fail the test.
    trace.record("getActiveMode 0", 0);
}

TEST_F(CallTraceTest, LinesFromManyThreadsNeverInterleave) {
    CallTrace trace;
    std::string error;
    ASSERT_TRUE(trace.openFile(mPath, &error)) << error;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; the
        // trace is shared on purpose.
        threads.emplace_back([&trace, t] {
            for (int i = 0; i < kLines; ++i) {
                // The last argument ties the other two together: thread 3 at step 7 writes "3 7
                // 3007", so a mix of two lines would not match an expected one.
                trace.record(CallTrace::format("setEnhanceComponent", {t, i, t * 1000 + i}), 0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto written = lines();
    // The count, 8 * 200 = 1600, catches repeated lines, which the set comparison below would
    // hide. Order is not compared, since thread scheduling decides it.
    ASSERT_EQ(written.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert(CallTrace::format("setEnhanceComponent", {t, i, t * 1000 + i}));
        }
    }
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), expected);
}

}  // namespace
}  // namespace composer
