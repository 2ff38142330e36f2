/*
 * Checks the Android logging calls from the caller's side: return values, priority and tag
 * filtering, the text written to stderr by default, and the message struct passed to a custom
 * logger. Tests observe output either as raw stderr text through CapturedStderr or as parsed lines
 * through LogCapture. The minimum priority, default tag, logger and ANDROID_LOG_TAGS are
 * process-wide, so the fixture resets them between tests. Some tests also log from several threads
 * or forked children.
 */
#include <android/log.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CapturedStderr.h"
#include "ForkedChild.h"
#include "LogCapture.h"
#include "ScopedEnv.h"

namespace {

using testsupport::CapturedStderr;
using testsupport::LogCapture;
using testsupport::LogLine;
using testsupport::ScopedEnv;

// Each test starts from the process defaults: no minimum, the program's tag, no filter.
class LogTest : public ::testing::Test {
  protected:
    // Without this reset, a tag, minimum or logger set by one test would carry over into the next
    // one in the same process.
    void TearDown() override {
        __android_log_set_minimum_priority(ANDROID_LOG_DEFAULT);
        __android_log_set_default_tag(program_invocation_short_name);
        __android_log_set_logger(nullptr);
    }
    // Being a member, this is in place before the test body and outlasts it. Tests that need a
    // filter put their own ScopedEnv on top.
    ScopedEnv noFilter_{"ANDROID_LOG_TAGS", std::nullopt};
};

// A final newline adds no empty last entry, but blank lines in between are kept: "first\nsecond\n"
// gives two entries, "a\n\nb" gives three. Text without a final newline still yields its last
// piece.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Builds the expected line after the timestamp. The caller pads the tag to eight characters; the
// ids are those of the calling thread, so call it on the thread that logged. With both ids 42,
// 'W', "mytag   " and "first" give "   42    42 W mytag   : first".
std::string Threadtime(char letter, const std::string& paddedTag, const std::string& message) {
    char ids[32];
    snprintf(ids, sizeof(ids), "%5d %5d ", getpid(), static_cast<int>(gettid()));
    return std::string(ids) + letter + " " + paddedTag + ": " + message;
}

TEST_F(LogTest, DefaultLoggerWritesOneThreadtimeLinePerMessageLine) {
    std::string text;
    {
        CapturedStderr captured;
        ASSERT_TRUE(captured.ok());
        // One call gives one return value of 1, even though the message becomes two output lines.
        // The trailing newline must not produce a third.
        EXPECT_EQ(__android_log_write(ANDROID_LOG_WARN, "mytag", "first\nsecond\n"), 1);
        EXPECT_EQ(__android_log_print(ANDROID_LOG_ERROR, "a_long_tag_name", "v=%d", 7), 1);
        text = captured.text();
    }
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 3u) << text;
    const std::regex stamp(R"(^\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d )");
    // The time is not predictable, so only its shape is matched here and the remainder is compared
    // exactly.
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_search(line, stamp)) << line;
    // The stamp is 18 characters and a blank.
    EXPECT_EQ(lines[0].substr(19), Threadtime('W', "mytag   ", "first"));
    EXPECT_EQ(lines[1].substr(19), Threadtime('W', "mytag   ", "second"));
    // A tag longer than eight characters is neither cut nor padded.
    EXPECT_EQ(lines[2].substr(19), Threadtime('E', "a_long_tag_name", "v=7"));
}

TEST_F(LogTest, NullTagMeansTheProgramNameOrTheDefaultTagSet) {
    LogCapture capture;
    __android_log_write(ANDROID_LOG_INFO, nullptr, "one");
    __android_log_set_default_tag("renamed");
    __android_log_print(ANDROID_LOG_INFO, nullptr, "two");
    const std::vector<LogLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    // This is the program's own name, so the expectation depends on the test binary being called
    // platform_log_tests.
    EXPECT_EQ(lines[0].tag, "platform_log_tests");
    EXPECT_EQ(lines[1].tag, "renamed");
}

TEST_F(LogTest, ReturnsOneWhenLoggedAndEpermWhenFiltered) {
    LogCapture capture;
    EXPECT_EQ(__android_log_write(ANDROID_LOG_DEBUG, "t", "shown by default"), 1);
    EXPECT_EQ(__android_log_write(ANDROID_LOG_VERBOSE, "t", "hidden by default"), -EPERM);
    // The setter returns the previous minimum, not the new one: ANDROID_LOG_DEFAULT here, then
    // ANDROID_LOG_ERROR at the second call below.
    EXPECT_EQ(__android_log_set_minimum_priority(ANDROID_LOG_ERROR), ANDROID_LOG_DEFAULT);
    EXPECT_EQ(__android_log_print(ANDROID_LOG_WARN, "t", "%s", "below the minimum"), -EPERM);
    EXPECT_EQ(__android_log_print(ANDROID_LOG_ERROR, "t", "%s", "at the minimum"), 1);
    EXPECT_EQ(__android_log_set_minimum_priority(ANDROID_LOG_VERBOSE), ANDROID_LOG_ERROR);
    EXPECT_EQ(__android_log_get_minimum_priority(), ANDROID_LOG_VERBOSE);
    EXPECT_EQ(__android_log_write(ANDROID_LOG_VERBOSE, "t", "now shown"), 1);

    // The filter runs before the logger: filtered lines never reach it.
    std::vector<std::string> messages;
    for (const LogLine& line : capture.lines()) messages.push_back(line.message);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"shown by default", "at the minimum", "now shown"}));
}

TEST_F(LogTest, FormattedTextIsCutAtTheBufferSize) {
    LogCapture capture;
    const std::string longText(3000, 'x');
    EXPECT_EQ(__android_log_print(ANDROID_LOG_INFO, "t", "%s", longText.c_str()), 1);
    ASSERT_EQ(capture.lines().size(), 1u);
    // 1023 characters and the terminating zero fill 1024 bytes. The cut is silent: the call above
    // still returns 1.
    EXPECT_EQ(capture.lines()[0].message, std::string(1023, 'x'));
}

TEST_F(LogTest, LoggerReceivesThePlatformMessageStruct) {
    // The logger is a plain function pointer, so the lambda cannot capture anything; static locals
    // are reachable without a capture.
    static __android_log_message seen;
    static std::string seenTag, seenText;
    __android_log_set_logger([](const __android_log_message* m) {
        seen = *m;
        // Copying the struct copies only its pointers. The strings are duplicated so that the
        // checks do not depend on the message's memory after the logger returns.
        seenTag = m->tag;
        seenText = m->message;
    });
    __android_log_buf_write(LOG_ID_SYSTEM, ANDROID_LOG_ERROR, "sys", "boom");
    EXPECT_EQ(seen.struct_size, sizeof(__android_log_message));
    EXPECT_EQ(seen.buffer_id, LOG_ID_SYSTEM);
    EXPECT_EQ(seen.priority, ANDROID_LOG_ERROR);
    EXPECT_EQ(seenTag, "sys");
    EXPECT_EQ(seenText, "boom");

    // VERBOSE is below the default threshold, yet this message arrives:
    // __android_log_write_log_message() hands it over without the priority check. The null tag is
    // still replaced by the default one.
    __android_log_message direct = {sizeof(direct), LOG_ID_MAIN, ANDROID_LOG_VERBOSE, nullptr,
                                    "f.cpp",        12,          "unfiltered"};
    __android_log_write_log_message(&direct);
    EXPECT_EQ(seenTag, "platform_log_tests");
    EXPECT_EQ(seenText, "unfiltered");
    EXPECT_EQ(seen.line, 12u);
}

TEST_F(LogTest, LoggerSeesEveryLineFromManyThreads) {
    LogCapture capture;
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                __android_log_print(ANDROID_LOG_INFO, "mt", "%d-%d", t, i);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // All 4000 lines must arrive. Their order is not checked, since the threads interleave freely.
    EXPECT_EQ(capture.linesWithTag("mt").size(), static_cast<size_t>(kThreads * kLines));
}

// Each buffer is tried twice: first with the default logger writing to stderr, then with a
// capturing logger given the message directly. Both must agree on which buffers are shown.
TEST_F(LogTest, OnlyTheTextBuffersReachTheLogger) {
    struct Case {
        int buffer;
        bool shown;
    };
    const Case cases[] = {
            {LOG_ID_MAIN, true},   {LOG_ID_RADIO, true},     {LOG_ID_SYSTEM, true},
            {LOG_ID_CRASH, true},  {LOG_ID_DEFAULT, true},   {LOG_ID_EVENTS, false},
            {LOG_ID_STATS, false}, {LOG_ID_SECURITY, false}, {LOG_ID_KERNEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        std::string text;
        {
            CapturedStderr captured;
            ASSERT_TRUE(captured.ok());
            // Accepted either way: the buffer decides where it goes, not whether it was loggable.
            EXPECT_EQ(__android_log_buf_write(c.buffer, ANDROID_LOG_INFO, "buf", "text"), 1);
            EXPECT_EQ(__android_log_buf_print(c.buffer, ANDROID_LOG_INFO, "buf", "%s", "text"), 1);
            text = captured.text();
        }
        // The two calls above each write one line, so a shown buffer gives 2 and the others 0.
        EXPECT_EQ(SplitLines(text).size(), c.shown ? 2u : 0u) << text;

        LogCapture capture;
        __android_log_message message = {sizeof(message), c.buffer, ANDROID_LOG_INFO, "buf",
                                         nullptr,         0,        "direct"};
        __android_log_write_log_message(&message);
        EXPECT_EQ(capture.lines().size(), c.shown ? 1u : 0u);
    }
}

TEST_F(LogTest, LoggingLeavesTheCallersErrnoAlone) {
    // The logger spoils errno on purpose, so each call below passes only if the logging function
    // saves and restores the caller's value around it.
    __android_log_set_logger([](const __android_log_message*) { errno = EIO; });
    errno = ENOENT;
    __android_log_write(ANDROID_LOG_INFO, "t", "a");
    EXPECT_EQ(errno, ENOENT);
    // The null tag takes the path that looks up the default tag, which must preserve errno as
    // well.
    __android_log_print(ANDROID_LOG_INFO, nullptr, "%s", "b");
    EXPECT_EQ(errno, ENOENT);
    __android_log_message message = {
            sizeof(message), LOG_ID_MAIN, ANDROID_LOG_INFO, nullptr, nullptr, 0, "c"};
    __android_log_write_log_message(&message);
    EXPECT_EQ(errno, ENOENT);
}

// The ids on a line are the writer's: a forked child's are its own, another thread's its own.
TEST_F(LogTest, LinesCarryTheWritingProcessAndThread) {
    std::string text;
    pid_t childPid = -1;
    pid_t otherTid = -1;
    {
        CapturedStderr captured;
        ASSERT_TRUE(captured.ok());
        __android_log_write(ANDROID_LOG_INFO, "ids", "parent before");
        // The child reports its own pid through the pipe, because the parent needs it to build the
        // expected line. A few bytes fit in the pipe's buffer, so the child can write and exit
        // before the parent reads.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const auto child = testsupport::runForked([&] {
            __android_log_write(ANDROID_LOG_INFO, "ids", "child");
            const pid_t self = getpid();
            return write(pipeFds[1], &self, sizeof(self)) == sizeof(self) ? 0 : 1;
        });
        ASSERT_TRUE(child.has_value() && child->exited && child->code == 0);
        ASSERT_EQ(read(pipeFds[0], &childPid, sizeof(childPid)),
                  static_cast<ssize_t>(sizeof(childPid)));
        close(pipeFds[0]);
        close(pipeFds[1]);
        // Joining at once makes otherTid ready for use and fixes the order of the four lines,
        // which are checked by index below.
        std::thread([&] {
            otherTid = static_cast<pid_t>(gettid());
            __android_log_write(ANDROID_LOG_INFO, "ids", "other thread");
        }).join();
        __android_log_write(ANDROID_LOG_INFO, "ids", "parent after");
        text = captured.text();
    }
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 4u) << text;
    char ids[32];
    // A freshly forked child has a single thread whose thread id equals its process id, so the
    // same number appears twice.
    snprintf(ids, sizeof(ids), "%5d %5d ", childPid, childPid);
    EXPECT_EQ(lines[1].substr(19), std::string(ids) + "I ids     : child");
    snprintf(ids, sizeof(ids), "%5d %5d ", getpid(), otherTid);
    EXPECT_EQ(lines[2].substr(19), std::string(ids) + "I ids     : other thread");
    EXPECT_EQ(lines[0].substr(19), Threadtime('I', "ids     ", "parent before"));
    EXPECT_EQ(lines[3].substr(19), Threadtime('I', "ids     ", "parent after"));
}

// gtest's death tests fork while other threads may be logging: the child must still log.
TEST_F(LogTest, ChildForkedWhileOtherThreadsLogCanLog) {
    // The busy threads and the children share this empty logger, which keeps the loops fast and
    // the output quiet.
    __android_log_set_logger([](const __android_log_message*) {});
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        // After a fork only the forking thread exists in the child, so a lock held by one of these
        // threads at that moment would never be released there. The null tag makes them read the
        // default tag that the child then sets.
        loggers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                __android_log_print(ANDROID_LOG_INFO, nullptr, "busy");
            }
        });
    }
    int hung = 0;
    // The bad moment is brief, hence up to 200 forks. Stopping at the first hang avoids waiting
    // five seconds for each of the rest, which could add up to 1000 seconds.
    for (int i = 0; i < 200 && hung == 0; ++i) {
        const auto child = testsupport::runForked(
                [] {
                    __android_log_set_default_tag("child");
                    return __android_log_print(ANDROID_LOG_INFO, nullptr, "from the child") == 1
                                   ? 0
                                   : 1;
                },
                std::chrono::seconds(5));
        // No result is counted as a child that did not finish within the time limit.
        if (!child.has_value()) {
            ++hung;
        } else {
            // Deliberately not an ASSERT: returning early would destroy threads that are still
            // joinable, which ends the process. The verdict on hung waits until after the joins
            // for the same reason.
            EXPECT_TRUE(child->exited && child->code == 0);
        }
    }
    stop = true;
    for (std::thread& thread : loggers) thread.join();
    EXPECT_EQ(hung, 0);
}

// One row of the filter table: the text for ANDROID_LOG_TAGS, the tag and priority of the line
// being logged, and whether it should get through.
struct FilterCase {
    const char* rules;
    const char* tag;
    int priority;
    bool loggable;
};

class LogTagsFilterTest : public LogTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LogTagsFilterTest, AndroidLogTagsDecides) {
    const FilterCase& c = GetParam();
    // This replaces the cleared value set by the fixture and must come before the write, so that
    // the rules are in force when the line is judged.
    ScopedEnv filter("ANDROID_LOG_TAGS", std::string(c.rules));
    LogCapture capture;
    const int result = __android_log_write(c.priority, c.tag, "line");
    EXPECT_EQ(result, c.loggable ? 1 : -EPERM);
    EXPECT_EQ(capture.lines().size(), c.loggable ? 1u : 0u);
    // The last argument is the level to fall back on when no rule or minimum applies. DEBUG
    // matches what the write functions use, so the query must give the same answer as the write
    // above.
    EXPECT_EQ(__android_log_is_loggable(c.priority, c.tag, ANDROID_LOG_DEBUG) != 0, c.loggable);
}

// A tag's own entry beats "*" in either order: with "*:w displayoutputd:e", a WARN line from
// displayoutputd is dropped. Level letters work in both cases, a tag without a level lets
// everything through, and "s" silences even FATAL. When every entry is malformed, as in "bad:: :x
// *:q", the default level DEBUG applies.
INSTANTIATE_TEST_SUITE_P(
        Rules, LogTagsFilterTest,
        ::testing::Values(
                FilterCase{"*:i", "any", ANDROID_LOG_DEBUG, false},
                FilterCase{"*:i", "any", ANDROID_LOG_INFO, true},
                FilterCase{"displayoutputd:v *:w", "displayoutputd", ANDROID_LOG_VERBOSE, true},
                FilterCase{"displayoutputd:v *:w", "other", ANDROID_LOG_INFO, false},
                FilterCase{"displayoutputd:v *:w", "other", ANDROID_LOG_WARN, true},
                FilterCase{"*:w displayoutputd:e", "displayoutputd", ANDROID_LOG_WARN, false},
                FilterCase{"*:s", "any", ANDROID_LOG_FATAL, false},
                FilterCase{"*:E", "any", ANDROID_LOG_WARN, false},
                FilterCase{"*:f", "any", ANDROID_LOG_FATAL, true},
                FilterCase{"mytag", "mytag", ANDROID_LOG_VERBOSE, true},
                FilterCase{"", "any", ANDROID_LOG_DEBUG, true},
                FilterCase{"", "any", ANDROID_LOG_VERBOSE, false},
                // Malformed entries are skipped, the rest still applies.
                FilterCase{"bad:: :x *:q *:e", "any", ANDROID_LOG_WARN, false},
                FilterCase{"bad:: :x *:q", "any", ANDROID_LOG_DEBUG, true}));

TEST_F(LogTest, NullTagIsFilteredAsTheDefaultTag) {
    __android_log_set_default_tag("quietprog");
    // The null tag must be resolved before filtering: as quietprog, WARN is below "e" and is
    // dropped, while matching only "*:v" would have let it pass.
    ScopedEnv filter("ANDROID_LOG_TAGS", std::string("quietprog:e *:v"));
    EXPECT_EQ(__android_log_write(ANDROID_LOG_WARN, nullptr, "x"), -EPERM);
    EXPECT_EQ(__android_log_write(ANDROID_LOG_WARN, "loud", "x"), 1);
}

// The lower of the two thresholds counts. With INFO as the minimum and ERROR from the filter, INFO
// passes although the filter alone would stop it, and DEBUG fails because it is below both.
TEST_F(LogTest, SetMinimumAndTagLevelTheMorePermissiveWins) {
    ScopedEnv filter("ANDROID_LOG_TAGS", std::string("*:e"));
    __android_log_set_minimum_priority(ANDROID_LOG_INFO);
    EXPECT_TRUE(__android_log_is_loggable(ANDROID_LOG_INFO, "t", ANDROID_LOG_DEBUG));
    EXPECT_FALSE(__android_log_is_loggable(ANDROID_LOG_DEBUG, "t", ANDROID_LOG_DEBUG));
}

TEST_F(LogTest, AssertLogsFatalAndAborts) {
    // EXPECT_DEATH runs the statement in a child process and matches its stderr, so the default
    // logger has to be active; a LogCapture here would hide the text.
    EXPECT_DEATH(__android_log_assert("x > 1", "asserttag", "bad value %d", 5),
                 "F asserttag: bad value 5");
    // Without a format string, the message is built from the condition text.
    EXPECT_DEATH(__android_log_assert("x > 1", "asserttag", nullptr), "Assertion failed: x > 1");
}

}  // namespace
