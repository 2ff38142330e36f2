/*
 * Runs the command-line tool in-process through runTool, with a scripted transport where the
 * binder service would be, and checks exit status, printed text and the transactions sent. A test
 * queues replies, calls run() with a command line, then inspects sent, out, err and what the
 * connector recorded. The transports only borrow the fixture's queues, so unused replies and
 * recorded calls carry over between connections and between run() calls within one test, while out
 * and err start empty on each run. Replies are handed out first in, first out, so they must be
 * queued in the order the tool makes its calls.
 */
#include <android/binder_status.h>
#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "displayoutputctl/Tool.h"

namespace displayoutputctl {
namespace {

// One recorded transaction. raw tells callRaw from call, which otherwise record the same things.
struct Sent {
    uint32_t code;
    std::vector<Argument> args;
    bool raw;
};

// Answers from a script of replies and records what was sent.
class FakeTransport : public Transport {
  public:
    // Both pointers are borrowed from the fixture, so a later transport continues the same script
    // and the same record after this one is gone.
    FakeTransport(std::vector<Sent>* sent, std::deque<Reply>* replies)
        : mSent(sent), mReplies(replies) {}

    // The requested AidlType is ignored: the queued value comes back as it is, so a test must
    // queue the variant alternative that suits the operation.
    Reply call(uint32_t code, const std::vector<Argument>& args, AidlType) override {
        mSent->push_back({code, args, false});
        return next();
    }
    Reply callRaw(uint32_t code, const std::vector<Argument>& args) override {
        mSent->push_back({code, args, true});
        return next();
    }

  private:
    Reply next() {
        // A drained script answers with a default Reply instead of failing the test. The dump and
        // watch tests depend on this, as they queue nothing.
        if (mReplies->empty()) return Reply{};
        Reply reply = std::move(mReplies->front());
        mReplies->pop_front();
        return reply;
    }
    std::vector<Sent>* mSent;
    std::deque<Reply>* mReplies;
};

class ToolTest : public ::testing::Test {
  protected:
    // Clears both outputs first, so assertions see only the latest run. sent, connects and the
    // last wait and timeout are not reset and keep counting across runs.
    int run(const std::vector<std::string>& args, const std::string& input = "") {
        std::istringstream in(input);
        out.str("");
        err.str("");
        return runTool(args, in, out, err, connector, halDebug);
    }

    // Queues a successful reply. The argument's type picks the alternative: reply(0) holds an
    // int32_t, reply(true) a bool, and text is passed as std::string so that it cannot be taken
    // for a bool.
    void reply(std::variant<std::monostate, int32_t, bool, std::vector<int32_t>, std::string> v) {
        Reply r;
        r.value = std::move(v);
        replies.push_back(std::move(r));
    }

    std::vector<Sent> sent;
    std::deque<Reply> replies;
    int connects = 0;
    // Stays at -1 until the connector is first called, then holds the wait of the latest attempt.
    int lastWaitMs = -1;
    bool serviceThere = true;
    int lastTimeoutMs = -1;
    // Stands in for the lookup of the service. Attempts are counted before serviceThere is tested,
    // so connects == 0 proves that the tool did not even try to connect.
    Connector connector = [this](int waitMs, int timeoutMs,
                                 std::string* error) -> std::unique_ptr<Transport> {
        ++connects;
        lastWaitMs = waitMs;
        lastTimeoutMs = timeoutMs;
        if (!serviceThere) {
            *error = "service x is not running (waited " + std::to_string(waitMs) + " ms for it)";
            return nullptr;
        }
        return std::make_unique<FakeTransport>(&sent, &replies);
    };
    // Left default-constructed except in the test that runs dump with --hal.
    HalDebugFetcher halDebug;
    std::ostringstream out;
    std::ostringstream err;
};

// Display 0 and mode 7 must go out as exactly one transaction with code 6, and the reply 0 is
// printed with its meaning.
TEST_F(ToolTest, CallsAnOperationByNameWithItsCodeAndArguments) {
    reply(0);
    EXPECT_EQ(run({"setDisplayOutputMode", "0", "7"}), kExitOk);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 6u);
    ASSERT_EQ(sent[0].args.size(), 2u);
    EXPECT_EQ(sent[0].args[1].value, 7);
    EXPECT_EQ(out.str(), "setDisplayOutputMode(display=0, mode=7) -> 0 (ok)\n");
    EXPECT_EQ(err.str(), "");
}

// A command line to be rejected; problem is only a fragment of the expected message.
struct BadCommandLine {
    std::vector<std::string> args;
    const char* problem;
};

TEST_F(ToolTest, BadInputGivesOneLineUsageErrorAndNoCall) {
    // 2147483648 is one more than the largest int32_t, so it must be reported as out of range and
    // not as something other than a number. The lower bounds differ: a wait of 0 is allowed, but a
    // timeout starts at 1.
    const BadCommandLine cases[] = {
            {{"nosuchOperation"}, "unknown operation 'nosuchOperation'"},
            {{"setDisplayOutputMode", "0"}, "takes 2 arguments, got 1"},
            {{"setDisplayOutputMode", "0", "x7"}, "'x7' is not a number"},
            {{"getDisplayOutput", "2147483648"}, "out of the 32-bit range"},
            {{"--wait-ms"}, "--wait-ms needs a number"},
            {{"--wait-ms", "-5", "list"}, "--wait-ms must be from 0"},
            {{"--timeout-ms", "0", "list"}, "--timeout-ms must be from 1"},
            {{"--timeout-ms=x", "list"}, "--timeout-ms: 'x' is not a number"},
            {{"--frobnicate", "list"}, "unknown option '--frobnicate'"},
            {{"--stdin", "getDisplayOutput", "0"}, "--stdin takes its calls from standard input"},
    };
    for (const BadCommandLine& c : cases) {
        EXPECT_EQ(run(c.args), kExitUsage) << c.problem;
        const std::string text = err.str();
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(text.rfind("displayoutputctl: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.problem), std::string::npos) << text;
        EXPECT_NE(text.find("; usage: "), std::string::npos) << text;
        // The first newline being the last character means the message is exactly one line.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    }
    // Nothing resets these between runs, so one check after the loop covers every case.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(connects, 0);
}

TEST_F(ToolTest, NoArgumentsPrintsUsageAndFails) {
    EXPECT_EQ(run({}), kExitUsage);
    EXPECT_NE(err.str().find("usage: displayoutputctl"), std::string::npos);
    // Usage that was asked for goes to out with success; usage shown because the arguments were
    // missing goes to err with a usage failure.
    EXPECT_EQ(run({"--help"}), kExitOk);
    EXPECT_NE(out.str().find("usage: displayoutputctl"), std::string::npos);
}

// With the service absent, the operation names still have to be printed, so they cannot come from
// a connection.
TEST_F(ToolTest, ListNeedsNoService) {
    serviceThere = false;
    EXPECT_EQ(run({"list"}), kExitOk);
    EXPECT_EQ(connects, 0);
    EXPECT_NE(out.str().find("setBlackWhiteMode"), std::string::npos);
}

TEST_F(ToolTest, MissingServiceFailsWithTheMessageAfterTheGivenWait) {
    serviceThere = false;
    EXPECT_EQ(run({"--wait-ms", "250", "getDisplayOutput", "0"}), kExitFailed);
    EXPECT_EQ(lastWaitMs, 250);
    EXPECT_EQ(err.str(), "displayoutputctl: service x is not running (waited 250 ms for it)\n");
    // With --json the connector's error goes to out as an object instead of the prefixed text
    // line. This run also covers the --wait-ms=0 spelling and a wait of zero.
    EXPECT_EQ(run({"--json", "--wait-ms=0", "version"}), kExitFailed);
    EXPECT_EQ(lastWaitMs, 0);
    EXPECT_EQ(out.str(),
              "{\"error\":\"service x is not running (waited 0 ms for it)\",\"ok\":false}\n");
    // Without the option the default wait applies; the 0 of the run before must not stick.
    EXPECT_EQ(run({"getAuthorizedStatus"}), kExitFailed);
    EXPECT_EQ(lastWaitMs, kDefaultWaitMs);
}

TEST_F(ToolTest, ReplyTimeoutReachesTheTransportApartFromTheServiceWait) {
    struct Case {
        std::vector<std::string> options;
        int waitMs;
        int timeoutMs;
    };
    // The second case sets only the timeout and expects the wait to stay at its default, which
    // would catch the two values being mixed up. The third sets both, one in each option spelling.
    const Case cases[] = {
            {{}, kDefaultWaitMs, kDefaultTimeoutMs},
            {{"--timeout-ms", "750"}, kDefaultWaitMs, 750},
            {{"--wait-ms", "5", "--timeout-ms=20"}, 5, 20},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"getDisplayOutput", "0"});
        reply(0);
        EXPECT_EQ(run(args), kExitOk) << err.str();
        EXPECT_EQ(lastWaitMs, c.waitMs);
        EXPECT_EQ(lastTimeoutMs, c.timeoutMs);
    }
}

// The two replies match the order of the calls: 0xffffff is answered with the version number, then
// 0xfffffe with the hash.
TEST_F(ToolTest, VersionAsksForVersionThenHash) {
    reply(2);
    reply(std::string("notfrozen"));
    EXPECT_EQ(run({"version"}), kExitOk);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 0xffffffu);
    EXPECT_EQ(sent[1].code, 0xfffffeu);
    EXPECT_EQ(out.str(), "IDisplayOutputManager version 2, hash notfrozen\n");
}

TEST_F(ToolTest, RawCallSendsTheWordsAndPrintsTheReply) {
    Reply r;
    // A raw reply is read from words, not from value, and is printed twice: as hexadecimal words
    // and as decimal numbers.
    r.words = {0, 0};
    replies.push_back(r);
    EXPECT_EQ(run({"call", "6", "i32", "0", "i32", "7"}), kExitOk);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].raw);
    EXPECT_EQ(sent[0].code, 6u);
    EXPECT_EQ(out.str(), "Result: Parcel(00000000 00000000) = [0, 0]\n");
}

// The status is printed by name on out, where the result would have been.
TEST_F(ToolTest, FailedTransactionExitsNonZero) {
    Reply dead;
    dead.transportStatus = STATUS_DEAD_OBJECT;
    replies.push_back(dead);
    EXPECT_EQ(run({"getDisplayOutput", "0"}), kExitFailed);
    EXPECT_NE(out.str().find("STATUS_DEAD_OBJECT"), std::string::npos);
}

// Five input lines but three replies: the blank line and the comment make no call. 0x040a is 1034,
// whose high byte 4 is the port type and low byte 0x0a the mode 10. The lone "-" selects standard
// input just as --stdin does.
TEST_F(ToolTest, StdinRunsOneCallPerLineOnOneConnection) {
    reply(0x040a);
    reply(0);
    reply(true);
    const std::string input =
            "getDisplayOutput 0\n"
            "\n"
            "# a comment\n"
            "setDisplayOutputMode 0 5\n"
            "isSupportHdmiMode 0 5\n";
    EXPECT_EQ(run({"--json", "-"}, input), kExitOk);
    EXPECT_EQ(connects, 1);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(
            out.str(),
            R"({"args":{"display":0},"code":2,"mode":10,"ok":true,"operation":"getDisplayOutput",)"
            R"("portType":4,"portTypeName":"DISPLAY_PORT_HDMI","result":1034})"
            "\n"
            R"({"args":{"display":0,"mode":5},"code":6,"meaning":"ok","ok":true,)"
            R"("operation":"setDisplayOutputMode","result":0})"
            "\n"
            R"({"args":{"display":0,"mode":5},"code":12,"ok":true,"operation":"isSupportHdmiMode",)"
            R"("result":true})"
            "\n");
}

TEST_F(ToolTest, StdinKeepsGoingAfterABadLineAndNamesItsNumber) {
    reply(4);
    EXPECT_EQ(run({"--stdin"}, "# calls\n\nbogus 1\ngetDisplayOutputType 0\n"), kExitUsage);
    EXPECT_EQ(err.str().rfind("displayoutputctl: line 3: unknown operation 'bogus'", 0), 0u)
            << err.str();
    EXPECT_EQ(out.str(), "getDisplayOutputType(display=0) -> 4 (DISPLAY_PORT_HDMI)\n");

    // In JSON mode the line number appears in the object on out and also in the text on err.
    EXPECT_EQ(run({"--json", "--stdin"}, "getDisplayOutputType 0 0\n"), kExitUsage);
    EXPECT_NE(out.str().find("\"line\":1"), std::string::npos) << out.str();
    EXPECT_EQ(err.str().rfind("displayoutputctl: line 1: getDisplayOutputType takes 1", 0), 0u);
}

struct StatusCase {
    const char* name;
    std::vector<std::string> args;
    Reply reply;
    int status;
};

// Builds the same reply as the fixture's reply(), but returns it so that it can sit in a table.
Reply value(std::variant<std::monostate, int32_t, bool, std::vector<int32_t>, std::string> v) {
    Reply r;
    r.value = std::move(v);
    return r;
}

Reply transportFailure() {
    Reply r;
    r.transportStatus = STATUS_DEAD_OBJECT;
    return r;
}

// transportStatus keeps its default, so the exception alone marks this reply as failed.
Reply exceptionReply() {
    Reply r;
    r.exception = EX_SECURITY;
    return r;
}

TEST_F(ToolTest, ExitStatusTellsDoneFromRefusedFromFailed) {
    // The status depends on the operation as well as the number: -1 from setHdmiFullscreen is a
    // refusal, while -1 from getColorTemperature is a value the service holds and counts as done.
    // For a setter any non-zero answer here is a refusal, including the positive 3, and an empty
    // list of strengths is one too.
    const StatusCase cases[] = {
            {"status 0", {"setDisplayOutputMode", "0", "5"}, value(0), kExitOk},
            {"status -22", {"setDisplayOutputMode", "0", "999"}, value(-22), kExitRefused},
            {"status -1", {"setHdmiFullscreen", "0", "true"}, value(-1), kExitRefused},
            {"status 3", {"setSNRConfig", "0", "1", "2", "3", "4"}, value(3), kExitRefused},
            {"output value", {"getDisplayOutput", "0"}, value(0x040a), kExitOk},
            {"no active mode", {"getDisplayOutput", "7"}, value(0xedff), kExitRefused},
            {"negative port type", {"getDisplayOutputType", "7"}, value(-19), kExitRefused},
            {"held value -1", {"getColorTemperature", "0"}, value(-1), kExitOk},
            {"no strengths", {"getSNRStrength", "0"}, value(std::vector<int32_t>{}), kExitRefused},
            {"void", {"debug", "true"}, value(std::monostate{}), kExitOk},
            {"transport", {"setDisplayOutputMode", "0", "5"}, transportFailure(), kExitFailed},
            {"exception", {"getDisplayOutput", "0"}, exceptionReply(), kExitFailed},
    };
    for (const StatusCase& c : cases) {
        // Each command must use up its one reply; a leftover would be given to the next case and
        // shift all those after it.
        replies.push_back(c.reply);
        EXPECT_EQ(run(c.args), c.status) << c.name << ": " << out.str();
    }
}

// The worst line decides, in the order ok, refused, usage, failed.
TEST_F(ToolTest, StdinExitsWithItsMostSeriousLine) {
    reply(-22);
    reply(0);
    EXPECT_EQ(run({"--stdin"}, "setDisplayOutputMode 0 9\nsetDisplayOutputMode 0 5\n"),
              kExitRefused);
    reply(-22);
    EXPECT_EQ(run({"--stdin"}, "setDisplayOutputMode 0 9\nnosuch\n"), kExitUsage);
    // The failed call sits between a usage error and a refusal, so neither the first nor the last
    // line can be what sets the status.
    replies.push_back(transportFailure());
    reply(-22);
    EXPECT_EQ(run({"--stdin"}, "nosuch\ngetDisplayOutput 0\nsetDisplayOutputMode 0 9\n"),
              kExitFailed);
}

// Only an unknown transaction on the hash is tolerated, since the version has already been read. A
// dead object at the same step still fails the command.
TEST_F(ToolTest, VersionReportsAHashTheStubLacksAsUnavailableAndSucceeds) {
    reply(2);
    Reply unknown;
    unknown.transportStatus = STATUS_UNKNOWN_TRANSACTION;
    replies.push_back(unknown);
    EXPECT_EQ(run({"version"}), kExitOk);
    EXPECT_EQ(out.str(),
              "IDisplayOutputManager version 2, hash unavailable (the service's stub does not "
              "answer getInterfaceHash)\n");
    reply(2);
    replies.push_back(transportFailure());
    EXPECT_EQ(run({"version"}), kExitFailed);
}

TEST_F(ToolTest, HelpOfAnOperationNeedsNoService) {
    // The third form has too few arguments for the operation, so -h has to be honoured before the
    // arguments are counted.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"help", "setEnhanceComponent"},
          {"setEnhanceComponent", "--help"},
          {"setEnhanceComponent", "0", "-h"}}) {
        EXPECT_EQ(run(args), kExitOk) << args[0];
        EXPECT_EQ(out.str().rfind("usage: displayoutputctl setEnhanceComponent <display:int> "
                                  "<type:EnhanceItem> <value:int>\n",
                                  0),
                  0u)
                << out.str();
        EXPECT_NE(out.str().find("ENHANCE_BRIGHT (1)"), std::string::npos);
    }
    // A near miss is a usage error that suggests the closest name.
    EXPECT_EQ(run({"help", "getSupportMode"}), kExitUsage);
    EXPECT_NE(err.str().find("did you mean getSupportModes?"), std::string::npos) << err.str();
    EXPECT_EQ(connects, 0);
}

TEST_F(ToolTest, EnumNamesGoOutAsTheirNumbersAndOddNumbersWithAWarning) {
    reply(0);
    EXPECT_EQ(run({"setEnhanceComponent", "0", "ENHANCE_BRIGHT", "60"}), kExitOk);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[1].value, 1);
    EXPECT_EQ(err.str(), "");
    // 9 is not among the names, but it is still sent after a one-line warning. The refusal comes
    // from the service's -22, not from the warning.
    reply(-22);
    EXPECT_EQ(run({"setEnhanceComponent", "0", "9", "60"}), kExitRefused);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].args[1].value, 9);
    EXPECT_EQ(err.str().rfind("displayoutputctl: warning: type 9 names no EnhanceItem", 0), 0u)
            << err.str();
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
}

TEST_F(ToolTest, DumpReadsTheStateAndPrintsItOnceAsTextOrJson) {
    // Every call answers nothing: no display reports a port type, so 0 and 1 are shown.
    EXPECT_EQ(run({"dump"}), kExitOk);
    // All reads of one dump share a single connection.
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(out.str().rfind("service\n  instance ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("\ndisplay 0  (no display reports"), std::string::npos);
    EXPECT_NE(out.str().find("\ndisplay 1  (no display reports"), std::string::npos);
    EXPECT_EQ(run({"--json", "dump"}), kExitOk);
    EXPECT_EQ(out.str().find('\n'), out.str().size() - 1);
    EXPECT_EQ(out.str().rfind("{\"ok\":true,\"sections\":[", 0), 0u) << out.str();
    serviceThere = false;
    EXPECT_EQ(run({"dump"}), kExitFailed);
}

TEST_F(ToolTest, DumpWithHalAsksTheHalThroughItsFetcher) {
    int fetched = 0;
    halDebug = [&](std::string*) -> std::optional<std::string> {
        ++fetched;
        return std::string("hal says hello\n");
    };
    EXPECT_EQ(run({"dump", "--hal"}), kExitOk);
    EXPECT_EQ(fetched, 1);
    EXPECT_NE(out.str().find("dumpDebugInfo\n  hal says hello\n"), std::string::npos) << out.str();
    // Without --hal the fetcher must stay unused, so the count remains 1 from the run before.
    EXPECT_EQ(run({"dump"}), kExitOk);
    EXPECT_EQ(fetched, 1);
}

// Each round is one line of JSON, numbered from 1. Every call gets the same default reply, so by
// round 3 nothing has changed and the list is empty. One connection serves all rounds.
TEST_F(ToolTest, WatchRepeatsTheDumpForItsCount) {
    EXPECT_EQ(run({"watch", "--interval", "10", "--count", "3", "--json"}), kExitOk);
    const std::string text = out.str();
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 3u);
    EXPECT_NE(text.find("{\"changed\":[],\"round\":3,\"state\":{"), std::string::npos) << text;
    EXPECT_EQ(connects, 1);
}

TEST_F(ToolTest, CompletionPrintsTheScriptAndCandidates) {
    EXPECT_EQ(run({"completion", "bash"}), kExitOk);
    EXPECT_NE(out.str().find("complete -F _displayoutputctl displayoutputctl"), std::string::npos);
    // The 0 fills the display, so candidates are for the second parameter. The lower-case prefix
    // still matches, and the names are not sorted alphabetically: CONTRAST comes before
    // COLOR_TEMPERATURE.
    EXPECT_EQ(run({"__complete", "setEnhanceComponent", "0", "enhance_c"}), kExitOk);
    EXPECT_EQ(out.str(), "ENHANCE_CONTRAST\nENHANCE_COLOR_TEMPERATURE\n");
    EXPECT_EQ(connects, 0);
}

// The dead object fails the first line for good, but the second line opens a new connection and
// gets the 7 still waiting in the shared queue. The exit status keeps the earlier failure.
TEST_F(ToolTest, StdinReconnectsAfterTheServiceWentAway) {
    Reply dead;
    dead.transportStatus = STATUS_DEAD_OBJECT;
    replies.push_back(dead);
    reply(7);
    EXPECT_EQ(run({"--stdin"}, "getDisplayOutputMode 0\ngetDisplayOutputMode 0\n"), kExitFailed);
    EXPECT_EQ(connects, 2);
    EXPECT_NE(out.str().find("getDisplayOutputMode(display=0) -> 7"), std::string::npos);
}

}  // namespace
}  // namespace displayoutputctl
