#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Command.h"

namespace displayoutputctl {
namespace {

ParsedCommand parse(const std::string& line) {
    return parseCommand(splitWords(line));
}

TEST(CommandTest, ParsesOperationsWithTypedArguments) {
    ParsedCommand parsed = parse("setDisplayOutputMode 0 7");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_EQ(parsed.command->kind, CommandKind::Operation);
    EXPECT_EQ(parsed.command->operation->name, "setDisplayOutputMode");
    EXPECT_EQ(parsed.command->code, 6u);
    ASSERT_EQ(parsed.command->args.size(), 2u);
    EXPECT_EQ(parsed.command->args[0].type, AidlType::Int);
    EXPECT_EQ(parsed.command->args[1].value, 7);

    parsed = parse("setBlackWhiteMode 0 true");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_EQ(parsed.command->code, 42u);
    EXPECT_EQ(parsed.command->args[1].type, AidlType::Boolean);
    EXPECT_EQ(parsed.command->args[1].value, 1);

    parsed = parse("getAuthorizedStatus");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_TRUE(parsed.command->args.empty());
}

TEST(CommandTest, EveryOperationParsesWithArgumentsOfItsTypes) {
    for (const Operation& operation : operations()) {
        std::string line = operation.name;
        for (const Parameter& param : operation.params) {
            line += param.type == AidlType::Boolean ? " false" : " -3";
        }
        ParsedCommand parsed = parse(line);
        ASSERT_TRUE(parsed.command) << line << ": " << parsed.error.problem;
        EXPECT_EQ(parsed.command->code, operation.code);
        EXPECT_EQ(parsed.command->args.size(), operation.params.size());
    }
}

struct BadInput {
    const char* line;
    const char* problem;  // part of the problem text
    const char* usage;    // part of the usage hint
};

TEST(CommandTest, BadInputNamesTheProblemAndTheUsage) {
    const BadInput cases[] = {
            {"", "no operation given", "list"},
            {"setDisplayOutputmode 0 7", "unknown operation 'setDisplayOutputmode'", "list"},
            {"setDisplayOutputMode 0", "takes 2 arguments, got 1",
             "setDisplayOutputMode <display:int> <mode:int>"},
            {"getDisplayOutput 0 1", "takes 1 argument, got 2", "getDisplayOutput <display:int>"},
            {"getAuthorizedStatus 0", "takes 0 arguments, got 1", "getAuthorizedStatus"},
            {"setDisplayOutputMode zero 7", "display: 'zero' is not a number",
             "setDisplayOutputMode"},
            {"setDisplayOutputMode 0 4294967296", "mode: '4294967296' is out of the 32-bit range",
             "setDisplayOutputMode"},
            {"setHdmiFullscreen 0 yes", "value: 'yes' is not a boolean", "<value:boolean>"},
            {"list extra", "list takes no arguments", "displayoutputctl list"},
            {"version 2", "version takes no arguments", "displayoutputctl version"},
            {"call", "needs a transaction code", "call CODE"},
            {"call 0", "outside 1 to 0xffffff", "call CODE"},
            {"call 6 i32", "'i32' needs a value", "call CODE"},
            {"call 6 s16 x", "unknown argument type 's16'", "call CODE"},
            {"call 6 i32 5000000000", "out of the 32-bit range", "call CODE"},
            {"call 6 bool maybe", "is not a boolean", "call CODE"},
    };
    for (const BadInput& c : cases) {
        ParsedCommand parsed = parse(c.line);
        EXPECT_FALSE(parsed.command) << c.line;
        EXPECT_NE(parsed.error.problem.find(c.problem), std::string::npos)
                << c.line << " -> " << parsed.error.problem;
        EXPECT_NE(parsed.error.usage.find(c.usage), std::string::npos)
                << c.line << " -> " << parsed.error.usage;
    }
}

TEST(CommandTest, RawCallCarriesTypedWords) {
    ParsedCommand parsed = parse("call 0x2a i32 0 bool true i32 -5");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_EQ(parsed.command->kind, CommandKind::Raw);
    EXPECT_EQ(parsed.command->code, 42u);
    ASSERT_EQ(parsed.command->args.size(), 3u);
    EXPECT_EQ(parsed.command->args[1].type, AidlType::Boolean);
    EXPECT_EQ(parsed.command->args[1].value, 1);
    EXPECT_EQ(parsed.command->args[2].value, -5);
}

TEST(CommandTest, ListVersionAndHelpTakeNoArguments) {
    EXPECT_EQ(parse("list").command->kind, CommandKind::List);
    EXPECT_EQ(parse("version").command->kind, CommandKind::Version);
    EXPECT_EQ(parse("help").command->kind, CommandKind::Help);
}

}  // namespace
}  // namespace displayoutputctl
