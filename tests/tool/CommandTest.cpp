/*
 * Runs whole command lines through splitWords and parseCommand and checks the two possible
 * outcomes. A good line gives a command with its kind, transaction code, typed arguments, displays
 * or help topic, possibly with warnings beside it; a bad one gives no command but a problem text
 * and a usage hint. Nothing is sent to a service, so the tests need no running process and share
 * no state. Most cases sit in tables that one loop walks, so a new case is normally one more row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Command.h"

namespace displayoutputctl {
namespace {

// Goes through the same word splitting for every case, so a line is written here as a user would
// type it. The command in the result is optional: check it before dereferencing it, as the tests
// do with ASSERT_TRUE, which leaves the test and prints the parser's problem.
ParsedCommand parse(const std::string& line) {
    return parseCommand(splitWords(line));
}

TEST(CommandTest, ParsesOperationsWithTypedArguments) {
    ParsedCommand parsed = parse("setDisplayOutputMode 0 7");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_EQ(parsed.command->kind, CommandKind::Operation);
    EXPECT_EQ(parsed.command->operation->name, "setDisplayOutputMode");
    // The code is written out as a number on purpose: the test over all operations compares with
    // the catalog itself and would not notice a code that changed there.
    EXPECT_EQ(parsed.command->code, 6u);
    ASSERT_EQ(parsed.command->args.size(), 2u);
    EXPECT_EQ(parsed.command->args[0].type, AidlType::Int);
    EXPECT_EQ(parsed.command->args[1].value, 7);

    parsed = parse("setBlackWhiteMode 0 true");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_EQ(parsed.command->code, 42u);
    EXPECT_EQ(parsed.command->args[1].type, AidlType::Boolean);
    // Booleans travel in the same integer field as numbers, true as 1; only the type tells them
    // apart.
    EXPECT_EQ(parsed.command->args[1].value, 1);

    parsed = parse("getAuthorizedStatus");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_TRUE(parsed.command->args.empty());
}

// Builds each line from the catalog, so an operation added there is covered without a new row.
// setDisplayOutputMode, for example, becomes "setDisplayOutputMode -3 -3" and must give code 6 and
// two arguments.
TEST(CommandTest, EveryOperationParsesWithArgumentsOfItsTypes) {
    for (const Operation& operation : operations()) {
        std::string line = operation.name;
        for (const Parameter& param : operation.params) {
            // A negative number also proves that a leading dash in an argument is not taken for an
            // option. Where -3 names no enum value the parser may warn, so warnings are not
            // checked here.
            line += param.type == AidlType::Boolean ? " false" : " -3";
        }
        ParsedCommand parsed = parse(line);
        ASSERT_TRUE(parsed.command) << line << ": " << parsed.error.problem;
        EXPECT_EQ(parsed.command->code, operation.code);
        EXPECT_EQ(parsed.command->args.size(), operation.params.size());
    }
}

// A line that must give no command. Both texts are searched for as substrings, so a row pins the
// telling part and leaves the wording around it free.
struct BadInput {
    const char* line;
    const char* problem;  // part of the problem text
    const char* usage;    // part of the usage hint
};

// Input is matched without regard to case, but the result carries the catalog's spelling:
// "GETDISPLAYOUTPUT 0" must report getDisplayOutput, and a help topic is normalized the same way.
TEST(CommandTest, OperationsAndCommandsTakeTheirNamesInAnyCase) {
    const struct {
        const char* line;
        CommandKind kind;
        const char* name;  // the operation, or the help topic
    } cases[] = {
            {"setdisplayoutputmode 0 7", CommandKind::Operation, "setDisplayOutputMode"},
            {"GETDISPLAYOUTPUT 0", CommandKind::Operation, "getDisplayOutput"},
            {"Dump", CommandKind::Dump, ""},
            {"help setenhancecomponent", CommandKind::Help, "setEnhanceComponent"},
            {"WATCH --help", CommandKind::Help, "watch"},
    };
    for (const auto& c : cases) {
        ParsedCommand parsed = parse(c.line);
        ASSERT_TRUE(parsed.command) << c.line << ": " << parsed.error.problem;
        EXPECT_EQ(parsed.command->kind, c.kind) << c.line;
        // A command with no operation is identified by its topic. Dump has neither, which is why
        // its row expects an empty name.
        const std::string name =
                parsed.command->operation ? parsed.command->operation->name : parsed.command->topic;
        EXPECT_EQ(name, c.name) << c.line;
    }
}

// The usage hint depends on how far parsing got: an unknown name points to list, while a known one
// with bad arguments shows its own signature. In the range rows, 4294967296 is 2^32, one more than
// even an unsigned 32-bit word can hold, so it must be refused rather than wrapped to 0. Near
// misses such as ENHANCE_BRITE must also suggest the closest name.
TEST(CommandTest, BadInputNamesTheProblemAndTheUsage) {
    const BadInput cases[] = {
            {"", "no operation given", "list"},
            {"setDisplayOutputMod 0 7", "unknown operation 'setDisplayOutputMod'", "list"},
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
            {"setEnhanceComponent 0 ENHANCE_BRITE 5",
             "type: 'ENHANCE_BRITE' is no EnhanceItem name nor a number (did you mean "
             "ENHANCE_BRIGHT?)",
             "<type:EnhanceItem>"},
            {"getSupportMode 0 0",
             "unknown operation 'getSupportMode' (did you mean "
             "getSupportModes?)",
             "list"},
            {"help nosuch", "no help for 'nosuch'", "help [OPERATION | COMMAND]"},
            {"help list version", "help takes one topic", "help [OPERATION | COMMAND]"},
            {"dump --frob", "unknown option '--frob' of dump", "dump [--hal]"},
            {"dump x", "display: 'x' is not a number", "dump [--hal]"},
            {"watch --interval 5", "--interval takes 10 to", "watch [--interval MS]"},
            {"watch --count", "--count needs a number", "watch [--interval MS]"},
            {"completion fish", "completion takes the shell's name", "completion bash|zsh"},
            {"persisted phone", "persisted takes a platform", "persisted [tv | default]"},
    };
    for (const BadInput& c : cases) {
        ParsedCommand parsed = parse(c.line);
        // EXPECT rather than ASSERT lets the loop go on after a failing row; the streamed line
        // tells which row it was.
        EXPECT_FALSE(parsed.command) << c.line;
        EXPECT_NE(parsed.error.problem.find(c.problem), std::string::npos)
                << c.line << " -> " << parsed.error.problem;
        EXPECT_NE(parsed.error.usage.find(c.usage), std::string::npos)
                << c.line << " -> " << parsed.error.usage;
    }
}

// After the code, a raw call takes pairs of a type word and a value, so the six words here make
// three arguments. The code may be hexadecimal: 0x2a is 42. No operation name is involved, hence
// the kind Raw.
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

// A line that must parse, with the integer values its arguments end up with after enum names are
// resolved.
struct EnumCase {
    const char* line;
    std::vector<int32_t> args;
    const char* warning;  // part of the one warning, or null for none
};

// An odd value is passed on unchanged with a warning, not refused, so a user can still try values
// the catalog does not know. For setDisplayOutput the value is checked by bit fields: 0x030a has 3
// in bits 8-15, which draws the port type warning, while 0x1040a has the accepted port type 4
// there but also a 1 in bits 16-31, which draws the other one.
TEST(CommandTest, EnumParametersTakeNamesInAnyCaseAndOddValuesPassWithAWarning) {
    const EnumCase cases[] = {
            {"setEnhanceComponent 0 ENHANCE_BRIGHT 60", {0, 1, 60}, nullptr},
            {"setEnhanceComponent 0 enhance_saturation 60", {0, 6, 60}, nullptr},
            {"getSupportModes 0 display_port_hdmi", {0, 4}, nullptr},
            {"setDisplay3DMode 0 LAYER_MODE_3D_TOP_BOTTOM 0", {0, 2, 0}, nullptr},
            {"setDisplayOutputPixelFormat 0 PIXEL_FORMAT_RGB888_8bit", {0, 4}, nullptr},
            {"setDisplayMargin 0 90 95", {0, 90, 95}, nullptr},
            {"setEnhanceComponent 0 9 60", {0, 9, 60}, "type 9 names no EnhanceItem"},
            {"setDisplayOutputPixelFormat 0 -3", {0, -3}, "value -3 names no PixelFormat"},
            {"setDisplayMargin 0 70000 5", {0, 70000, 5}, "first 70000 is outside 0 to 65535"},
            {"setDisplayMargin 0 5 -1", {0, 5, -1}, "second -1 is outside 0 to 65535"},
            {"setDisplayOutput 0 0x030a", {0, 0x030a}, "port type 3 in bits 8-15"},
            {"setDisplayOutput 0 0x1040a", {0, 0x1040a}, "bits 16-31 are set"},
    };
    for (const EnumCase& c : cases) {
        ParsedCommand parsed = parse(c.line);
        ASSERT_TRUE(parsed.command) << c.line << ": " << parsed.error.problem;
        std::vector<int32_t> args;
        for (const Argument& arg : parsed.command->args) args.push_back(arg.value);
        EXPECT_EQ(args, c.args) << c.line;
        if (c.warning == nullptr) {
            // The streamed warnings[0] is evaluated only when the expectation fails, that is when
            // there is a warning to show.
            EXPECT_TRUE(parsed.warnings.empty()) << c.line << ": " << parsed.warnings[0];
        } else {
            // Must be an ASSERT because the next check indexes the vector. It also pins that one
            // odd value gives one warning, not several.
            ASSERT_EQ(parsed.warnings.size(), 1u) << c.line;
            EXPECT_NE(parsed.warnings[0].find(c.warning), std::string::npos) << parsed.warnings[0];
        }
    }
}

// The help flag wins over the argument checks: "getDisplayOutput --help" lacks its display and
// "setEnhanceComponent 0 -h" two of its arguments, yet both give Help with the operation as topic.
// Plain "help" leaves the topic empty.
TEST(CommandTest, HelpIsAskedByCommandOrByFlag) {
    const std::pair<const char*, const char*> cases[] = {
            {"help", ""},
            {"help getDisplayOutput", "getDisplayOutput"},
            {"getDisplayOutput --help", "getDisplayOutput"},
            {"setEnhanceComponent 0 -h", "setEnhanceComponent"},
            {"help dump", "dump"},
            {"dump --help", "dump"},
            {"watch 0 --help", "watch"},
            {"list --help", "list"},
            {"call --help", "call"},
    };
    for (const auto& [line, topic] : cases) {
        ParsedCommand parsed = parse(line);
        ASSERT_TRUE(parsed.command) << line << ": " << parsed.error.problem;
        EXPECT_EQ(parsed.command->kind, CommandKind::Help) << line;
        EXPECT_EQ(parsed.command->topic, topic) << line;
    }
}

TEST(CommandTest, DumpAndWatchTakeFlagsAndDisplays) {
    ParsedCommand parsed = parse("dump");
    ASSERT_TRUE(parsed.command);
    EXPECT_EQ(parsed.command->kind, CommandKind::Dump);
    EXPECT_TRUE(parsed.command->displays.empty());
    EXPECT_FALSE(parsed.command->hal);

    // "status" is accepted as another name for dump, and flags may stand before or after the
    // displays. A repeated display is dropped while the order of first mention is kept: 1 0 1
    // gives {1, 0}, not a sorted list.
    parsed = parse("status --hal 1 0 1 --json");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_EQ(parsed.command->kind, CommandKind::Dump);
    EXPECT_EQ(parsed.command->displays, (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(parsed.command->hal);
    EXPECT_TRUE(parsed.command->json);

    // The numbers after --interval and --count belong to those options, so only the last 2 is a
    // display.
    parsed = parse("watch --interval 50 --count 3 2");
    ASSERT_TRUE(parsed.command) << parsed.error.problem;
    EXPECT_EQ(parsed.command->kind, CommandKind::Watch);
    EXPECT_EQ(parsed.command->intervalMs, 50);
    EXPECT_EQ(parsed.command->count, 3);
    EXPECT_EQ(parsed.command->displays, (std::vector<int32_t>{2}));
    // Without options the interval is the shared constant, not a number repeated here, and the
    // count is 0.
    EXPECT_EQ(parse("watch").command->intervalMs, kDefaultWatchIntervalMs);
    EXPECT_EQ(parse("watch").command->count, 0);
}

TEST(CommandTest, ListVersionAndHelpTakeNoArguments) {
    EXPECT_EQ(parse("list").command->kind, CommandKind::List);
    EXPECT_EQ(parse("version").command->kind, CommandKind::Version);
    EXPECT_EQ(parse("help").command->kind, CommandKind::Help);
}

}  // namespace
}  // namespace displayoutputctl
