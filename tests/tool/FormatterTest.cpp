#include <android/binder_status.h>
#include <gtest/gtest.h>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Formatter.h"

namespace displayoutputctl {
namespace {

Command command(const std::string& line) {
    ParsedCommand parsed = parseCommand(splitWords(line));
    EXPECT_TRUE(parsed.command) << line << ": " << parsed.error.problem;
    return parsed.command.value_or(Command{});
}

Reply answer(std::variant<std::monostate, int32_t, bool, std::vector<int32_t>, std::string> v) {
    Reply reply;
    reply.value = std::move(v);
    return reply;
}

struct Case {
    const char* line;
    Reply reply;
    const char* text;
    const char* json;
};

TEST(FormatterTest, PrintsEachKindOfResultForAPersonAndAsJson) {
    const Case cases[] = {
            {"setDisplayOutputMode 0 7", answer(0),
             "setDisplayOutputMode(display=0, mode=7) -> 0 (ok)\n",
             R"({"operation":"setDisplayOutputMode","code":6,"args":{"display":0,"mode":7},)"
             R"("result":0,"meaning":"ok"})"},
            {"setSmartBacklight 0 3", answer(-1),
             "setSmartBacklight(display=0, value=3) -> -1 (refused or no HAL)\n",
             R"({"operation":"setSmartBacklight","code":27,"args":{"display":0,"value":3},)"
             R"("result":-1,"meaning":"refused or no HAL"})"},
            {"setDisplayOutputPixelFormat 0 2", answer(5),
             "setDisplayOutputPixelFormat(display=0, value=2 (PIXEL_FORMAT_YUV420_10bit)) -> 5 "
             "(HAL result)\n",
             R"({"operation":"setDisplayOutputPixelFormat","code":8,"args":{"display":0,)"
             R"("value":2},"result":5,"meaning":"HAL result"})"},
            {"getDisplayOutput 0", answer(0x040a),
             "getDisplayOutput(display=0) -> 1034 (0x040a: port type DISPLAY_PORT_HDMI (4), "
             "mode 10)\n",
             R"({"operation":"getDisplayOutput","code":2,"args":{"display":0},"result":1034,)"
             R"("portType":4,"portTypeName":"DISPLAY_PORT_HDMI","mode":10})"},
            {"getDisplayOutput 1", answer(255),
             "getDisplayOutput(display=1) -> 255 (0x00ff: port type DISPLAY_PORT_NONE (0), "
             "mode 255 (none))\n",
             R"({"operation":"getDisplayOutput","code":2,"args":{"display":1},"result":255,)"
             R"("portType":0,"portTypeName":"DISPLAY_PORT_NONE","mode":255})"},
            {"getDisplayOutputType 0", answer(3),
             "getDisplayOutputType(display=0) -> 3 (no DisplayPortType name)\n",
             R"({"operation":"getDisplayOutputType","code":4,"args":{"display":0},"result":3,)"
             R"("enum":"DisplayPortType","name":null})"},
            {"getConnectedHdcpLevel", answer(5), "getConnectedHdcpLevel() -> 5 (HDCP_V2_2)\n",
             R"({"operation":"getConnectedHdcpLevel","code":39,"args":{},"result":5,)"
             R"("enum":"HdcpLevel","name":"HDCP_V2_2"})"},
            {"getEnhanceComponent 0 1", answer(50),
             "getEnhanceComponent(display=0, type=1 (ENHANCE_BRIGHT)) -> 50\n",
             R"({"operation":"getEnhanceComponent","code":24,"args":{"display":0,"type":1},)"
             R"("result":50})"},
            {"getSupportModes 0 4", answer(std::vector<int32_t>{4, 5, 10}),
             "getSupportModes(display=0, type=4) -> [4, 5, 10]\n",
             R"({"operation":"getSupportModes","code":13,"args":{"display":0,"type":4},)"
             R"("result":[4,5,10]})"},
            {"getDisplayOffset 0", answer(std::vector<int32_t>{}),
             "getDisplayOffset(display=0) -> []\n",
             R"({"operation":"getDisplayOffset","code":21,"args":{"display":0},"result":[]})"},
            {"setHdmiFullscreen 0 1", answer(-1),
             "setHdmiFullscreen(display=0, value=true) -> -1 (refused or no HAL)\n",
             R"({"operation":"setHdmiFullscreen","code":15,"args":{"display":0,"value":true},)"
             R"("result":-1,"meaning":"refused or no HAL"})"},
            {"getReadingMode 0", answer(false), "getReadingMode(display=0) -> false\n",
             R"({"operation":"getReadingMode","code":28,"args":{"display":0},"result":false})"},
            {"debug true", answer(std::monostate{}), "debug(on=true) -> done\n",
             R"({"operation":"debug","code":1,"args":{"on":true},"result":null})"},
    };
    for (const Case& c : cases) {
        const Command cmd = command(c.line);
        EXPECT_EQ(formatOperation(cmd, c.reply, false), c.text) << c.line;
        EXPECT_EQ(formatOperation(cmd, c.reply, true), std::string(c.json) + "\n") << c.line;
    }
}

TEST(FormatterTest, FailuresNameTheTransportStatusOrTheException) {
    Reply dead;
    dead.transportStatus = STATUS_DEAD_OBJECT;
    const Command cmd = command("getDisplayOutput 0");
    EXPECT_EQ(formatOperation(cmd, dead, false),
              "getDisplayOutput(display=0) failed: transaction failed: STATUS_DEAD_OBJECT (-32), "
              "the service is gone\n");
    EXPECT_EQ(formatOperation(cmd, dead, true),
              R"({"operation":"getDisplayOutput","code":2,"args":{"display":0},"error":)"
              R"("transaction failed: STATUS_DEAD_OBJECT (-32), the service is gone","status":-32})"
              "\n");

    Reply refused;
    refused.exception = EX_UNSUPPORTED_OPERATION;
    refused.message = "not \"here\"";
    EXPECT_EQ(formatOperation(cmd, refused, false),
              "getDisplayOutput(display=0) failed: service answered EX_UNSUPPORTED_OPERATION (-7): "
              "not \"here\"\n");
    EXPECT_NE(formatOperation(cmd, refused, true).find(R"("exception":-7)"), std::string::npos);
    EXPECT_NE(formatOperation(cmd, refused, true).find(R"(not \"here\")"), std::string::npos);
}

TEST(FormatterTest, RawRepliesShowEveryWordLikeServiceCall) {
    const Command cmd = command("call 6 i32 0 i32 7");
    Reply reply;
    reply.words = {0, 7, -1};
    EXPECT_EQ(formatRaw(cmd, reply, false),
              "Result: Parcel(00000000 00000007 ffffffff) = [0, 7, -1]\n");
    EXPECT_EQ(formatRaw(cmd, reply, true), "{\"code\":6,\"args\":[0,7],\"reply\":[0,7,-1]}\n");
    reply.transportStatus = STATUS_UNKNOWN_TRANSACTION;
    EXPECT_EQ(formatRaw(cmd, reply, false),
              "call 6 failed: transaction failed: STATUS_UNKNOWN_TRANSACTION (-74), the service "
              "does not know this code\n");
}

TEST(FormatterTest, VersionShowsNumberAndHash) {
    EXPECT_EQ(formatVersion(answer(2), answer(std::string("notfrozen")), false),
              "IDisplayOutputManager version 2, hash notfrozen\n");
    EXPECT_EQ(formatVersion(answer(2), answer(std::string("notfrozen")), true),
              "{\"version\":2,\"hash\":\"notfrozen\"}\n");
}

TEST(FormatterTest, ListShowsEveryOperationWithCodeAndParameters) {
    const std::string text = formatList(false);
    EXPECT_NE(text.find("       6  int      setDisplayOutputMode(int display, int mode)\n"),
              std::string::npos)
            << text;
    EXPECT_NE(text.find("      13  int[]    getSupportModes(int display, int type)\n"),
              std::string::npos);
    EXPECT_NE(text.find("0xffffff  int      getInterfaceVersion()\n"), std::string::npos);
    EXPECT_NE(text.find("0xfffffe  String   getInterfaceHash()\n"), std::string::npos);
    for (const Operation& operation : operations()) {
        EXPECT_NE(text.find(" " + operation.name + "("), std::string::npos) << operation.name;
    }
    const std::string json = formatList(true);
    EXPECT_EQ(json.find('\n'), json.size() - 1);
    EXPECT_NE(json.find(R"({"name":"setBlackWhiteMode","code":42,"params":[{"name":"display",)"
                        R"("type":"int"},{"name":"value","type":"boolean"}],"result":"int"})"),
              std::string::npos);
    EXPECT_NE(json.find(R"("getInterfaceVersion":16777215,"getInterfaceHash":16777214)"),
              std::string::npos);
}

TEST(FormatterTest, JsonStringsEscapeEveryByteThatNeedsIt) {
    Reply reply;
    reply.value = std::string("a\"b\\c\n\x01\xff", 8);
    EXPECT_EQ(formatVersion(answer(1), reply, true),
              "{\"version\":1,\"hash\":\"a\\\"b\\\\c\\u000a\\u0001\\u00ff\"}\n");
}

}  // namespace
}  // namespace displayoutputctl
