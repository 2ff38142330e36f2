// Checks how log lines travel from the LOG, PLOG, CHECK and ALOG macros to the logger behind them,
// and what they look like on arrival. Tests put a LogCapture or their own SetLogger function in
// place first, then log, then compare what was collected. Logger, aborter, minimum severity and
// default tag belong to the whole process, so the fixture installs a recording aborter before each
// test and puts shared state back afterwards. The death tests bring the real aborter back first,
// because there the process has to end. LOG_TAG has to be defined ahead of the includes, since the
// log headers look at it.
#define LOG_TAG "loggingtest"

#include <android-base/logging.h>
#include <android/log.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <log/log.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CapturedStderr.h"
#include "ForkedChild.h"
#include "LogCapture.h"
#include "ScopedEnv.h"

// Defined in a source file that sets no LOG_TAG, so its lines fall back to the process's default
// tag.
void LogWithoutTag(const std::string& message);

namespace {

using android::base::LogId;
using android::base::LogSeverity;
using testsupport::CapturedStderr;
using testsupport::LogCapture;
using testsupport::LogLine;
using testsupport::ScopedEnv;

// Lets a failed check return instead of ending the test process, remembering the message.
class LoggingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda holds this, so it must not outlive the fixture; TearDown swaps it out before
        // the object is destroyed.
        android::base::SetAborter([this](const char* message) { aborts_.push_back(message); });
    }
    // Settings changed by one test, such as the tag taken by InitLogging, would otherwise carry
    // over into the next. The default tag goes back to glibc's short program name, argv[0] after
    // its last slash, which the tests expect to be platform_logging_tests.
    void TearDown() override {
        android::base::SetAborter(android::base::DefaultAborter);
        __android_log_set_logger(nullptr);
        __android_log_set_minimum_priority(ANDROID_LOG_DEFAULT);
        __android_log_set_default_tag(program_invocation_short_name);
    }

    // Keeps a filter in the caller's environment from deciding which lines get through. As a
    // member it is in place before SetUp and lasts until after TearDown.
    ScopedEnv noFilter_{"ANDROID_LOG_TAGS", std::nullopt};
    std::vector<std::string> aborts_;
};

TEST_F(LoggingTest, LogUsesLogTagOrTheDefaultTagAndReachesTheLiblogLogger) {
    LogCapture capture;
    LOG(INFO) << "tagged " << 42;
    LogWithoutTag("untagged");
    ALOGD("from liblog %s", "too");
    const std::vector<LogLine> lines = capture.lines();
    // An ASSERT, because the indexing below would run past the end if a line were lost.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].priority, ANDROID_LOG_INFO);
    EXPECT_EQ(lines[0].tag, "loggingtest");
    EXPECT_EQ(lines[0].message, "tagged 42");
    EXPECT_EQ(lines[1].tag, "platform_logging_tests");
    EXPECT_EQ(lines[1].message, "untagged");
    EXPECT_EQ(lines[2].priority, ANDROID_LOG_DEBUG);
    EXPECT_EQ(lines[2].message, "from liblog too");
}

TEST_F(LoggingTest, SeveritiesMapToLiblogPriorities) {
    LogCapture capture;
    {
        // Lets the lowest severities through for this block only; a higher minimum would drop them
        // before the capture sees them.
        android::base::ScopedLogSeverity all(android::base::VERBOSE);
        LOG(VERBOSE) << "v";
        LOG(DEBUG) << "d";
        LOG(WARNING) << "w";
        LOG(ERROR) << "e";
        // Carries fatal priority but does not call the aborter, which is why aborts_ must still be
        // empty at the end.
        LOG(FATAL_WITHOUT_ABORT) << "f";
    }
    std::vector<int> priorities;
    for (const LogLine& line : capture.lines()) priorities.push_back(line.priority);
    EXPECT_EQ(priorities, (std::vector<int>{ANDROID_LOG_VERBOSE, ANDROID_LOG_DEBUG, ANDROID_LOG_WARN,
                                            ANDROID_LOG_ERROR, ANDROID_LOG_FATAL}));
    EXPECT_TRUE(aborts_.empty());
}

TEST_F(LoggingTest, MinimumSeverityFiltersAndDoesNotEvaluateTheStream) {
    LogCapture capture;
    int evaluated = 0;
    // Counts how often a streamed operand really runs, which the captured text alone could not
    // show for a dropped line.
    const auto touch = [&] { return ++evaluated; };
    android::base::SetMinimumLogSeverity(android::base::WARNING);
    EXPECT_EQ(android::base::GetMinimumLogSeverity(), android::base::WARNING);
    LOG(INFO) << touch();
    LOG(WARNING) << touch();
    // The INFO statement is below the minimum and skips its operands, so only the WARNING one
    // raised the count.
    EXPECT_EQ(evaluated, 1);
    // The setter hands back the previous minimum, here the WARNING set above.
    EXPECT_EQ(android::base::SetMinimumLogSeverity(android::base::INFO), android::base::WARNING);
    {
        android::base::ScopedLogSeverity quiet(android::base::ERROR);
        LOG(WARNING) << "hidden";
    }
    LOG(INFO) << "shown again";
    // The two lines are the WARNING with "1" and "shown again". "hidden" fell under the ERROR
    // scope, whose end brought the minimum back to INFO.
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[1].message, "shown again");
}

TEST_F(LoggingTest, PlogAppendsTheErrorTextAndLoggingKeepsErrno) {
    LogCapture capture;
    errno = ENOENT;
    PLOG(ERROR) << "open /x";
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, std::string("open /x: ") + strerror(ENOENT));
}

TEST_F(LoggingTest, ErrnoIsTheCallersThroughoutTheStatementAndAfterIt) {
    LogCapture capture;
    // A call that fails and sets errno while the line is being built.
    const auto failWith = [](int error) {
        errno = error;
        return error;
    };
    errno = ENOENT;
    // The operand overwrites errno with EIO in the middle of the statement, so the macro has to
    // save errno before the operands run and put it back at the end.
    LOG(INFO) << "set " << failWith(EIO);
    EXPECT_EQ(errno, ENOENT);
    // The appended text must describe ENOENT, the value on entry, although the operand leaves
    // EACCES behind. On Linux the line reads "open 13: " followed by the text for error 2.
    PLOG(ERROR) << "open " << failWith(EACCES);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].message, "set " + std::to_string(EIO));
    EXPECT_EQ(capture.lines()[1].message,
              "open " + std::to_string(EACCES) + ": " + strerror(ENOENT));
}

TEST_F(LoggingTest, LoggerGetsTheSourceFilesBasename) {
    std::vector<std::string> files;
    android::base::SetLogger([&](LogId, LogSeverity, const char*, const char* file, unsigned int,
                                 const char*) { files.push_back(file ? file : "(null)"); });
    LOG(INFO) << "a";
    LogWithoutTag("b");
    CHECK(false) << "c";
    // The logger holds files by reference, so it is replaced before that vector goes out of scope.
    android::base::SetLogger(android::base::LogdLogger());
    EXPECT_EQ(files, (std::vector<std::string>{"LoggingTest.cpp", "LoggingTestUntagged.cpp",
                                               "LoggingTest.cpp"}));
}

// gtest's death tests fork while other threads may be logging: the child must still log.
TEST_F(LoggingTest, ChildForkedWhileOtherThreadsLogCanLog) {
    android::base::SetLogger(
            [](LogId, LogSeverity, const char*, const char*, unsigned int, const char*) {});
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) LOG(INFO) << "busy";
        });
    }
    int hung = 0;
    // Each fork catches the other threads at a different point, hence the many tries. The loop
    // ends at the first hang, so a failure costs one timeout instead of 200.
    for (int i = 0; i < 200 && hung == 0; ++i) {
        const auto child = testsupport::runForked(
                [] {
                    // Only the forking thread exists in the child. A logging lock held by another
                    // thread at the fork would never be released here, and this call or the next
                    // would wait forever.
                    android::base::SetLogger(android::base::LogdLogger());
                    LOG(INFO) << "from the child";
                    return 0;
                },
                std::chrono::seconds(5));
        if (!child.has_value()) {
            ++hung;
        } else {
            // EXPECT rather than ASSERT: returning early would destroy joinable threads, which
            // ends the process through std::terminate.
            EXPECT_TRUE(child->exited && child->code == 0);
        }
    }
    stop = true;
    for (std::thread& thread : loggers) thread.join();
    android::base::SetLogger(android::base::LogdLogger());
    EXPECT_EQ(hung, 0);
}

TEST_F(LoggingTest, CheckFailureTextsAreThePlatforms) {
    LogCapture capture;
    const int a = 1;
    const int b = 2;
    const unsigned size = 3;
    const char* name = nullptr;
    struct Case {
        std::function<void()> check;
        std::string text;
    };
    // Operands appear first as spelled in the source and then as name=value, so the literal 1
    // shows up as "1=1". The blank after the condition stays even when nothing is streamed.
    const std::vector<Case> cases = {
            {[&] { CHECK(a == b); }, "Check failed: a == b "},
            {[&] { CHECK(false) << "because " << 7; }, "Check failed: false because 7"},
            {[&] { CHECK_EQ(a, b); }, "Check failed: a == b (a=1, b=2) "},
            {[&] { CHECK_NE(a, 1); }, "Check failed: a != 1 (a=1, 1=1) "},
            {[&] { CHECK_LE(b, a) << "x"; }, "Check failed: b <= a (b=2, a=1) x"},
            {[&] { CHECK_LT(a, a); }, "Check failed: a < a (a=1, a=1) "},
            {[&] { CHECK_GE(a, b); }, "Check failed: a >= b (a=1, b=2) "},
            {[&] { CHECK_GT(a, b); }, "Check failed: a > b (a=1, b=2) "},
            {[&] { CHECK_EQ(size, -1); }, "Check failed: size == -1 (size=3, -1=-1) "},
            {[&] { CHECK_NE(name, nullptr); },
             "Check failed: name != nullptr (name=(null), nullptr=nullptr) "},
    };
    for (const Case& c : cases) {
        // Both records are emptied so that each case can demand exactly one line and one abort.
        capture.clear();
        aborts_.clear();
        c.check();
        ASSERT_EQ(capture.lines().size(), 1u) << c.text;
        EXPECT_EQ(capture.lines()[0].priority, ANDROID_LOG_FATAL);
        EXPECT_EQ(capture.lines()[0].tag, "loggingtest");
        EXPECT_EQ(capture.lines()[0].message, c.text);
        ASSERT_EQ(aborts_.size(), 1u) << c.text;
        EXPECT_EQ(aborts_[0], c.text);
    }
}

TEST_F(LoggingTest, PassingChecksLogNothingAndEvaluateOperandsOnce) {
    LogCapture capture;
    int calls = 0;
    const auto next = [&] { return ++calls; };
    CHECK(next() == 1);
    CHECK_EQ(next(), 2);
    CHECK_LT(next(), 4);
    CHECK_EQ(std::string("a"), "a");
    // Plain C++ comparison would turn -1 into 4294967295 and make 2 > -1 false.
    const unsigned two = 2;
    CHECK_GT(two, -1);  // by value, not by unsigned conversion
    // The three checks saw 1, 2 and 3; an operand evaluated twice would push the count higher.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(aborts_.empty());
}

TEST_F(LoggingTest, SetLoggerSeesLogAndAlogLinesWithAllFields) {
    struct Seen {
        LogId id;
        LogSeverity severity;
        std::string tag;
        std::string message;
    };
    std::vector<Seen> seen;
    android::base::SetLogger([&](LogId id, LogSeverity severity, const char* tag, const char*,
                                 unsigned int, const char* message) {
        seen.push_back({id, severity, tag, message});
    });
    LOG(WARNING) << "stream";
    // Goes through liblog's C function, so the buffer id and priority must be translated to SYSTEM
    // and ERROR on the way to the logger.
    __android_log_buf_write(LOG_ID_SYSTEM, ANDROID_LOG_ERROR, "sys", "c api");
    android::base::SetLogger(android::base::LogdLogger());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].severity, android::base::WARNING);
    EXPECT_EQ(seen[0].tag, "loggingtest");
    EXPECT_EQ(seen[0].message, "stream");
    EXPECT_EQ(seen[1].id, android::base::SYSTEM);
    EXPECT_EQ(seen[1].severity, android::base::ERROR);
    EXPECT_EQ(seen[1].tag, "sys");
}

TEST_F(LoggingTest, InitLoggingTakesTheTagFromArgv) {
    char program[] = "/usr/bin/someprogram";
    char* argv[] = {program, nullptr};
    // Comes before the capture because InitLogging installs a logger of its own, which would
    // displace it.
    android::base::InitLogging(argv);
    LogCapture capture;
    LogWithoutTag("hello");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].tag, "someprogram");
}

TEST_F(LoggingTest, StderrAndLogdLoggersWriteThreadtimeLines) {
    std::string text;
    {
        CapturedStderr captured;
        android::base::StderrLogger(android::base::MAIN, android::base::ERROR, "errtag", "f.cpp", 1,
                                    "to stderr");
        // The null tag stands for the default tag, as the second expectation shows.
        android::base::LogdLogger()(android::base::MAIN, android::base::INFO, nullptr, "f.cpp", 2,
                                    "to logd");
        text = captured.text();
    }
    // Tags are padded to eight columns, so "errtag" gets two blanks before the colon, while a
    // longer tag is written in full.
    EXPECT_NE(text.find(" E errtag  : to stderr\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" I platform_logging_tests: to logd\n"), std::string::npos) << text;
}

using LoggingDeathTest = LoggingTest;

TEST_F(LoggingDeathTest, FatalWritesTheLineThenEndsTheProcess) {
    // With the recording aborter the child would carry on past the fatal line and EXPECT_DEATH
    // would fail.
    android::base::SetAborter(android::base::DefaultAborter);
    EXPECT_DEATH(LOG(FATAL) << "fatal words", "F loggingtest: fatal words");
    const int x = 1;
    const int y = 2;
    // The pattern is a regular expression, so the literal parentheses need escaping.
    EXPECT_DEATH(CHECK_EQ(x, y), "Check failed: x == y \\(x=1, y=2\\) ");
    EXPECT_DEATH(CHECK(x == y) << "why", "Check failed: x == y why");
}

TEST_F(LoggingDeathTest, FatalIsWrittenEvenWhenEverythingIsSilenced) {
    android::base::SetAborter(android::base::DefaultAborter);
    // In logcat's filter syntax this silences every tag, yet the FATAL line must still reach
    // stderr.
    ScopedEnv silent("ANDROID_LOG_TAGS", std::string("*:s"));
    EXPECT_DEATH(LOG(FATAL) << "still visible", "still visible");
}

}  // namespace
