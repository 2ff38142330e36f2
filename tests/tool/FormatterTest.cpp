/*
 * Checks the text and JSON output against exact strings, using replies built by hand, so no
 * service is contacted. The command() helper parses a line to get the operation and its arguments,
 * answer() wraps a result value, and the formatter is given both plus a flag that selects JSON.
 * Failed replies are made by setting a transport status or an exception on a Reply instead. Since
 * the strings are compared whole in most places, a change of spacing, key order or wording shows
 * up here.
 */
#include <android/binder_status.h>
#include <gtest/gtest.h>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Formatter.h"

namespace displayoutputctl {
namespace {

// Uses EXPECT because an ASSERT can only stand in a function returning void. A line that does not
// parse marks the test failed and yields a default Command, so the empty optional is not
// dereferenced.
Command command(const std::string& line) {
    ParsedCommand parsed = parseCommand(splitWords(line));
    EXPECT_TRUE(parsed.command) << line << ": " << parsed.error.problem;
    return parsed.command.value_or(Command{});
}

// The alternative held decides how the result prints: answer(0) holds an int32_t and gives 0,
// answer(false) holds a bool and gives false, and monostate stands for an operation that returns
// nothing. The status and exception keep their defaults, which the formatter treats as a
// successful call.
Reply answer(std::variant<std::monostate, int32_t, bool, std::vector<int32_t>, std::string> v) {
    Reply reply;
    reply.value = std::move(v);
    return reply;
}

// The text includes its final newline; the json does not, and the loop adds it.
struct Case {
    const char* line;
    Reply reply;
    const char* text;
    const char* json;
};

// The same number can mean success or failure depending on the operation: 5 is a failure from
// setDisplayOutputPixelFormat but the level HDCP_V2_2 from getConnectedHdcpLevel. An empty list is
// likewise a plain answer from getDisplayOffset and a failure from getSNRStrength. The packed 1034
// is 0x040a, split into port type 4 from the high byte and mode 10 from the low one. For
// setSmartBacklight, -1 gets its own explanation instead of an errno name. JSON keys come in
// alphabetical order, and a failed call keeps its raw result beside "ok":false.
TEST(FormatterTest, PrintsEachKindOfResultForAPersonAndAsJson) {
    const Case cases[] = {
            {"setDisplayOutputMode 0 7", answer(0),
             "setDisplayOutputMode(display=0, mode=7) -> 0 (ok)\n",
             R"({"args":{"display":0,"mode":7},"code":6,"meaning":"ok","ok":true,)"
             R"("operation":"setDisplayOutputMode","result":0})"},
            {"setDisplayOutputMode 0 999", answer(-22),
             "setDisplayOutputMode(display=0, mode=999) -> -22 (failed: EINVAL, Invalid "
             "argument)\n",
             R"({"args":{"display":0,"mode":999},"code":6,"errorName":"EINVAL",)"
             R"("meaning":"failed: EINVAL, Invalid argument","ok":false,)"
             R"("operation":"setDisplayOutputMode","result":-22})"},
            {"setSmartBacklight 0 3", answer(-1),
             "setSmartBacklight(display=0, value=3) -> -1 (failed: no HAL or HAL refused, or the "
             "service's own rules refused)\n",
             R"({"args":{"display":0,"value":3},"code":27,)"
             R"("meaning":"failed: no HAL or HAL refused, or the service's own rules refused","ok":false,)"
             R"("operation":"setSmartBacklight","result":-1})"},
            {"setDisplayOutputPixelFormat 0 2", answer(5),
             "setDisplayOutputPixelFormat(display=0, value=2 (PIXEL_FORMAT_YUV420_10bit)) -> 5 "
             "(failed: the HAL's own failure code)\n",
             R"({"args":{"display":0,"value":2},"code":8,)"
             R"("meaning":"failed: the HAL's own failure code","ok":false,)"
             R"("operation":"setDisplayOutputPixelFormat","result":5})"},
            {"getDisplayOutput 0", answer(0x040a),
             "getDisplayOutput(display=0) -> 1034 (0x040a: port type DISPLAY_PORT_HDMI (4), "
             "mode 10)\n",
             R"({"args":{"display":0},"code":2,"mode":10,"ok":true,"operation":"getDisplayOutput",)"
             R"("portType":4,"portTypeName":"DISPLAY_PORT_HDMI","result":1034})"},
            // An error of the HAL's is not decoded as port type 237, mode 255.
            {"getDisplayOutput 7", answer(0xedff),
             "getDisplayOutput(display=7) -> 60927 (failed: 0xedff has mode byte 0xff, no active "
             "mode: the HAL refused or there is no HAL)\n",
             R"({"args":{"display":7},"code":2,"meaning":"failed: 0xedff has mode byte 0xff, no )"
             R"(active mode: the HAL refused or there is no HAL","ok":false,)"
             R"("operation":"getDisplayOutput","result":60927})"},
            {"getDisplayOutputType 0", answer(3),
             "getDisplayOutputType(display=0) -> 3 (no DisplayPortType name)\n",
             R"({"args":{"display":0},"code":4,"enum":"DisplayPortType","name":null,"ok":true,)"
             R"("operation":"getDisplayOutputType","result":3})"},
            {"getDisplayOutputType 9", answer(-19),
             "getDisplayOutputType(display=9) -> -19 (failed: ENODEV, No such device)\n",
             R"({"args":{"display":9},"code":4,"errorName":"ENODEV",)"
             R"("meaning":"failed: ENODEV, No such device","ok":false,)"
             R"("operation":"getDisplayOutputType","result":-19})"},
            {"getConnectedHdcpLevel", answer(5), "getConnectedHdcpLevel() -> 5 (HDCP_V2_2)\n",
             R"({"args":{},"code":39,"enum":"HdcpLevel","name":"HDCP_V2_2","ok":true,)"
             R"("operation":"getConnectedHdcpLevel","result":5})"},
            {"getEnhanceComponent 0 1", answer(50),
             "getEnhanceComponent(display=0, type=1 (ENHANCE_BRIGHT)) -> 50\n",
             R"({"args":{"display":0,"type":1},"code":24,"ok":true,)"
             R"("operation":"getEnhanceComponent","result":50})"},
            {"getSupportModes 0 4", answer(std::vector<int32_t>{4, 5, 10}),
             "getSupportModes(display=0, type=4 (DISPLAY_PORT_HDMI)) -> [4, 5, 10]\n",
             R"({"args":{"display":0,"type":4},"code":13,"ok":true,)"
             R"("operation":"getSupportModes","result":[4,5,10]})"},
            {"getDisplayOffset 0", answer(std::vector<int32_t>{}),
             "getDisplayOffset(display=0) -> []\n",
             R"({"args":{"display":0},"code":21,"ok":true,"operation":"getDisplayOffset",)"
             R"("result":[]})"},
            {"getSNRStrength 0", answer(std::vector<int32_t>{}),
             "getSNRStrength(display=0) -> [] (failed: no values: the HAL refused or there is no "
             "HAL)\n",
             R"({"args":{"display":0},"code":34,"meaning":"failed: no values: the HAL refused or )"
             R"(there is no HAL","ok":false,"operation":"getSNRStrength","result":[]})"},
            {"getReadingMode 0", answer(false), "getReadingMode(display=0) -> false\n",
             R"({"args":{"display":0},"code":28,"ok":true,"operation":"getReadingMode",)"
             R"("result":false})"},
            {"debug true", answer(std::monostate{}), "debug(on=true) -> done\n",
             R"({"args":{"on":true},"code":1,"ok":true,"operation":"debug","result":null})"},
    };
    for (const Case& c : cases) {
        // One parsed command serves both formats, so the text and JSON of a row describe the same
        // call.
        const Command cmd = command(c.line);
        EXPECT_EQ(formatOperation(cmd, c.reply, false), c.text) << c.line;
        EXPECT_EQ(formatOperation(cmd, c.reply, true), std::string(c.json) + "\n") << c.line;
    }
}

// Covers calls that brought back no result at all: the transaction itself failed, or it arrived
// and the service answered with an exception. The JSON then has an error text with a status or
// exception number in place of a result.
TEST(FormatterTest, FailuresNameTheTransportStatusOrTheException) {
    Reply dead;
    dead.transportStatus = STATUS_DEAD_OBJECT;
    const Command cmd = command("getDisplayOutput 0");
    EXPECT_EQ(formatOperation(cmd, dead, false),
              "getDisplayOutput(display=0) failed: transaction failed: STATUS_DEAD_OBJECT (-32), "
              "the service is gone\n");
    EXPECT_EQ(formatOperation(cmd, dead, true),
              R"({"args":{"display":0},"code":2,"error":"transaction failed: STATUS_DEAD_OBJECT )"
              R"((-32), the service is gone","ok":false,"operation":"getDisplayOutput",)"
              R"("status":-32})"
              "\n");

    // Here the transport status keeps its default and only the exception is set, so the formatter
    // must look at both.
    Reply refused;
    refused.exception = EX_UNSUPPORTED_OPERATION;
    refused.message = "not \"here\"";
    // The message keeps its plain quotes in text but needs them escaped in JSON, which the last
    // check of this test covers.
    EXPECT_EQ(formatOperation(cmd, refused, false),
              "getDisplayOutput(display=0) failed: service answered EX_UNSUPPORTED_OPERATION (-7): "
              "not \"here\"\n");
    EXPECT_NE(formatOperation(cmd, refused, true).find(R"("exception":-7)"), std::string::npos);
    EXPECT_NE(formatOperation(cmd, refused, true).find(R"(not \"here\")"), std::string::npos);
}

// A raw call has no known result type, so each 32-bit word is shown twice, in hexadecimal and as a
// signed decimal: -1 appears as ffffffff and as -1.
TEST(FormatterTest, RawRepliesShowEveryWordLikeServiceCall) {
    const Command cmd = command("call 6 i32 0 i32 7");
    Reply reply;
    reply.words = {0, 7, -1};
    EXPECT_EQ(formatRaw(cmd, reply, false),
              "Result: Parcel(00000000 00000007 ffffffff) = [0, 7, -1]\n");
    EXPECT_EQ(formatRaw(cmd, reply, true), "{\"args\":[0,7],\"code\":6,\"reply\":[0,7,-1]}\n");
    // The words set above stay in the reply, so this also checks that a transport failure takes
    // precedence over them.
    reply.transportStatus = STATUS_UNKNOWN_TRANSACTION;
    EXPECT_EQ(formatRaw(cmd, reply, false),
              "call 6 failed: transaction failed: STATUS_UNKNOWN_TRANSACTION (-74), the service "
              "does not know this code\n");
}

// The version and the hash come from two separate calls, so one can succeed while the other fails.
TEST(FormatterTest, VersionShowsNumberAndHashOrThatAStubLacksThem) {
    EXPECT_EQ(formatVersion(answer(2), answer(std::string("notfrozen")), false),
              "IDisplayOutputManager version 2, hash notfrozen\n");
    EXPECT_EQ(formatVersion(answer(2), answer(std::string("notfrozen")), true),
              "{\"hash\":\"notfrozen\",\"version\":2}\n");
    // A stub that does not know the hash transaction is not an error: the version is still
    // printed, and JSON carries a null hash with the reason under its own key.
    Reply unknown;
    unknown.transportStatus = STATUS_UNKNOWN_TRANSACTION;
    EXPECT_EQ(formatVersion(answer(2), unknown, false),
              "IDisplayOutputManager version 2, hash unavailable (the service's stub does not "
              "answer getInterfaceHash)\n");
    EXPECT_EQ(formatVersion(answer(2), unknown, true),
              "{\"hash\":null,\"hashUnavailable\":\"the service's stub does not answer "
              "getInterfaceHash\",\"version\":2}\n");
    // A dead service is different from an unknown transaction: the whole output becomes a failure
    // that names the call, even though the version reply was good.
    Reply dead;
    dead.transportStatus = STATUS_DEAD_OBJECT;
    EXPECT_EQ(formatVersion(answer(2), dead, false),
              "getInterfaceHash failed: transaction failed: STATUS_DEAD_OBJECT (-32), the "
              "service is gone\n");
}

TEST(FormatterTest, ListShowsEveryOperationWithCodeAndParameters) {
    const std::string text = formatList(false);
    // The spaces are part of the check: codes are right-aligned in eight columns, the width of
    // 0xffffff, and the result types are padded so that the signatures line up.
    EXPECT_NE(text.find("       6  int      setDisplayOutputMode(int display, int mode)\n"),
              std::string::npos)
            << text;
    EXPECT_NE(text.find("      13  int[]    getSupportModes(int display, int type)\n"),
              std::string::npos);
    EXPECT_NE(text.find("0xffffff  int      getInterfaceVersion()\n"), std::string::npos);
    EXPECT_NE(text.find("0xfffffe  String   getInterfaceHash()\n"), std::string::npos);
    for (const Operation& operation : operations()) {
        // The space before and the parenthesis after make the name match whole; without them
        // getDisplayOutput would also be found inside getDisplayOutputType.
        EXPECT_NE(text.find(" " + operation.name + "("), std::string::npos) << operation.name;
    }
    const std::string json = formatList(true);
    // The first newline being the last character means the JSON is a single line.
    EXPECT_EQ(json.find('\n'), json.size() - 1);
    EXPECT_NE(json.find(R"({"code":42,"name":"setBlackWhiteMode","params":[{"name":"display",)"
                        R"("type":"int"},{"name":"value","type":"boolean"}],"result":"int"})"),
              std::string::npos);
    // JSON has no hexadecimal numbers, so the codes shown as 0xfffffe and 0xffffff in the text
    // appear as 16777214 and 16777215.
    EXPECT_NE(json.find(R"("getInterfaceHash":16777214,"getInterfaceVersion":16777215)"),
              std::string::npos);
}

TEST(FormatterTest, JsonStringsEscapeEveryByteThatNeedsIt) {
    Reply reply;
    // The length is given because the literal contains a zero byte, where a plain C string would
    // end; the ten bytes include the z after it.
    reply.value = std::string("a\"b\\c\n\x01\xff\0z", 10);
    // A byte that is no UTF-8 becomes U+FFFD; the line stays valid JSON and one line.
    EXPECT_EQ(formatVersion(answer(1), reply, true),
              "{\"hash\":\"a\\\"b\\\\c\\n\\u0001\\ufffd\\u0000z\",\"version\":1}\n");
    // The hash is escaped the same way in text, so a newline or control byte in it cannot break
    // the line. This differs from an exception message, whose quotes are printed as they are.
    EXPECT_EQ(formatVersion(answer(1), reply, false),
              "IDisplayOutputManager version 1, hash a\\\"b\\\\c\\n\\u0001\\ufffd\\u0000z\n");
}

}  // namespace
}  // namespace displayoutputctl
