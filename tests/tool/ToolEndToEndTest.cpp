/*
 * Runs the built displayoutputctl as a child process and checks its exit status, standard output
 * and standard error word for word. The fixture starts a new composer-host and displayoutputd
 * before each of its tests, and tool and ok run the program in that system's environment, so a
 * setting made by one run is seen by the next run in the same test. Tests that need a TV platform,
 * two displays or a service without its HAL replace or stop those processes first. One test does
 * without the fixture and serves the interface from the test process itself, and a few drive the
 * tool through a shell or a terminal.
 */
#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
#include <android/binder_process.h>
#include <android/binder_status.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RunningSystem.h"
#include "ScopedHostDirs.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/Tool.h"

namespace tooltest {
namespace {

using displayoutputctl::AidlType;
using displayoutputctl::interfaceDescriptor;
using displayoutputctl::interfaceVersionCode;
using displayoutputctl::kExitFailed;
using displayoutputctl::kExitOk;
using displayoutputctl::kExitRefused;
using displayoutputctl::kExitUsage;
using displayoutputctl::Operation;
using displayoutputctl::operations;
using testsupport::ChildOptions;
using testsupport::RunningSystem;
using Result = testsupport::ProgramResult;

// Runs displayoutputctl with args in this process's environment changed by env and unset.
Result runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& input = "", const std::vector<std::string>& unset = {}) {
    return testsupport::runProgram(DISPLAYOUTPUTCTL_PATH, args,
                                   ChildOptions{env, unset, input, false});
}

// Uses lstat, so a symbolic link counts as existing even when its target does not. Any lstat
// failure reads as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A text that does not parse marks the test as failed but does not stop it: the caller still gets
// a value back and its own checks run on that.
Json::Value parseJson(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// Counts newline characters, so a last line without one is left out: "a\nb" gives 1. The checks
// for one line therefore also require that it is terminated.
size_t countLines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

// Tests that need another system call start again, which replaces the one from SetUp. They wrap
// that call in ASSERT_NO_FATAL_FAILURE, because an ASSERT inside start returns from start alone
// and the test would otherwise run on.
class ToolEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { start(false); }

    // Starts composer-host with composerFlags and displayoutputd, on a TV platform when tv
    // holds, in place of the ones running.
    void start(bool tv, const std::vector<std::string>& composerFlags = {}) {
        // The one running goes first: its directories are in this process's environment.
        system.reset();
        system = std::make_unique<RunningSystem>();
        if (tv) {
            // Set before the start, so that the processes find the platform in place from their
            // first read of it.
            ASSERT_TRUE(system->setProperty("ro.build.characteristics", "tv"));
        }
        ASSERT_TRUE(system->start(composerFlags)) << system->diagnostics();
    }

    // Runs displayoutputctl with args against the running system.
    Result tool(const std::vector<std::string>& args, const std::string& input = "") const {
        return runTool(args, system->environment(), input);
    }

    // Runs the tool and expects it to succeed; returns its standard output.
    std::string ok(const std::vector<std::string>& args) {
        // args must not be empty, as its first word goes into the failure message. A wrong status
        // is recorded without ending the test, and the output is returned either way.
        Result result = tool(args);
        EXPECT_EQ(result.status, kExitOk) << args[0] << ": " << result.out << result.err;
        return result.out;
    }

    std::unique_ptr<RunningSystem> system;
};

// Builds one input line for each catalogue entry, with false for booleans and 0 for other
// parameters, and sends them all through a single --stdin run. A new operation in the catalogue is
// covered without a change here.
TEST_F(ToolEndToEndTest, EveryOperationIsReachableByName) {
    std::string calls;
    for (const Operation& operation : operations()) {
        // Reads before writes would be nicer, but any order must work: every call is answered.
        calls += operation.name;
        for (const auto& param : operation.params) {
            calls += param.type == AidlType::Boolean ? " false" : " 0";
        }
        calls += "\n";
    }
    Result result = tool({"--json", "--stdin"}, calls);
    // Some of these zeros are refused (setDisplayOutput 0 0 names the wrong port type), none fails.
    EXPECT_EQ(result.status, kExitRefused) << result.err;
    // No call may draw a note or a warning either, since those go to standard error.
    EXPECT_EQ(result.err, "");
    // Fatal, because the loop below pairs the nth line with the nth operation and cuts the output
    // at newlines it takes for granted.
    ASSERT_EQ(countLines(result.out), operations().size()) << result.out;
    size_t pos = 0;
    for (const Operation& operation : operations()) {
        const size_t end = result.out.find('\n', pos);
        const Json::Value line = parseJson(result.out.substr(pos, end - pos));
        EXPECT_EQ(line["operation"], operation.name);
        EXPECT_EQ(line["code"].asUInt(), operation.code);
        // A refused call still carries the result the service gave, so a result without an error
        // shows that the call was answered.
        EXPECT_TRUE(line.isMember("result")) << operation.name;
        EXPECT_FALSE(line.isMember("error")) << operation.name;
        pos = end + 1;
    }
}

// The output value packs two numbers: 1034 is 0x040a, with port type 4 in the high byte and mode
// 10 in the low byte. The text shows the raw number first and then what it decodes to.
TEST_F(ToolEndToEndTest, DecodesTheOutputValueAndEnumNames) {
    // The sample composer host starts with an HDMI display in mode 10, modes 4, 5, 10 and 16,
    // HDCP 2.2 and an authorized device.
    EXPECT_EQ(ok({"getDisplayOutput", "0"}),
              "getDisplayOutput(display=0) -> 1034 (0x040a: port type DISPLAY_PORT_HDMI (4), "
              "mode 10)\n");
    EXPECT_EQ(ok({"getDisplayOutputType", "0"}),
              "getDisplayOutputType(display=0) -> 4 (DISPLAY_PORT_HDMI)\n");
    EXPECT_EQ(ok({"getSupportModes", "0", "4"}),
              "getSupportModes(display=0, type=4 (DISPLAY_PORT_HDMI)) -> [4, 5, 10, 16]\n");
    EXPECT_EQ(ok({"getConnectedHdcpLevel"}), "getConnectedHdcpLevel() -> 5 (HDCP_V2_2)\n");
    EXPECT_EQ(ok({"getAuthorizedStatus"}), "getAuthorizedStatus() -> 2 (AUTHORIZED)\n");
    EXPECT_EQ(ok({"getDisplayOutputPixelFormat", "0"}),
              "getDisplayOutputPixelFormat(display=0) -> 0 (PIXEL_FORMAT_AUTO)\n");
    EXPECT_EQ(ok({"isSupportHdmiMode", "0", "16"}),
              "isSupportHdmiMode(display=0, mode=16) -> true\n");
}

TEST_F(ToolEndToEndTest, ChangesTheOutputModeOnTheDefaultPlatform) {
    EXPECT_EQ(ok({"setDisplayOutputMode", "0", "5"}),
              "setDisplayOutputMode(display=0, mode=5) -> 0 (ok)\n");
    EXPECT_EQ(ok({"getDisplayOutputMode", "0"}), "getDisplayOutputMode(display=0) -> 5\n");
    // The JSON members come in alphabetical order, which lets the whole line be compared as a
    // string. The two margins go in as first and second and come back below as a pair in the same
    // order.
    EXPECT_EQ(ok({"--json", "setDisplayMargin", "0", "90", "95"}),
              R"({"args":{"display":0,"first":90,"second":95},"code":22,"meaning":"ok","ok":true,)"
              R"("operation":"setDisplayMargin","result":0})"
              "\n");
    EXPECT_EQ(ok({"--json", "getDisplayMargin", "0"}),
              R"({"args":{"display":0},"code":20,"ok":true,"operation":"getDisplayMargin",)"
              R"("result":[90,95]})"
              "\n");
}

TEST_F(ToolEndToEndTest, TvPlatformSetsTheActiveModeAndRefusesFullscreen) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    EXPECT_EQ(ok({"setDisplayOutputMode", "0", "5"}),
              "setDisplayOutputMode(display=0, mode=5) -> 0 (ok)\n");
    // Checked through the output value, which shows the active mode: 0x0405 is 4 * 256 + 5 = 1029.
    // The default platform's test above reads getDisplayOutputMode instead, where the service
    // answers with the mode it keeps.
    EXPECT_EQ(ok({"getDisplayOutput", "0"}),
              "getDisplayOutput(display=0) -> 1029 (0x0405: port type DISPLAY_PORT_HDMI (4), "
              "mode 5)\n");
    // A refusal is still an answer: it is printed on standard output with the service's -1 as
    // result, and only ok, cause and the exit status set it apart from a success.
    Result refused = tool({"--json", "setHdmiFullscreen", "0", "true"});
    EXPECT_EQ(refused.status, kExitRefused);
    EXPECT_EQ(refused.out, R"({"args":{"display":0,"value":true},"cause":"tvPlatform","code":15,)"
                           R"("meaning":"refused: a TV platform offers no HDMI full screen",)"
                           R"("ok":false,"operation":"setHdmiFullscreen",)"
                           R"("reason":"a TV platform offers no HDMI full screen","result":-1})"
                           "\n");
}

// Parses standard output alone, so warnings and notes on standard error do not disturb it.
Json::Value jsonAnswer(const Result& result) {
    return parseJson(result.out);
}

// Each refusal names its cause, in text and as "reason"/"cause" in JSON.
TEST_F(ToolEndToEndTest, RefusalsNameTheirCause) {
    // Has to come first: the refusal of the saturation below depends on this mode being on.
    ok({"setBlackWhiteMode", "0", "true"});
    Result saturation = tool({"setEnhanceComponent", "0", "ENHANCE_SATURATION", "80"});
    EXPECT_EQ(saturation.status, kExitRefused);
    EXPECT_EQ(saturation.out,
              "setEnhanceComponent(display=0, type=6 (ENHANCE_SATURATION), value=80) -> -1 "
              "(refused: black-white mode is on and holds saturation at 0 (setBlackWhiteMode 0 "
              "false releases it))\n");
    Json::Value answer =
            jsonAnswer(tool({"--json", "setEnhanceComponent", "0", "ENHANCE_SATURATION", "80"}));
    EXPECT_EQ(answer["cause"], "blackWhiteMode");
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means that the text starts with the words. The same form is used for prefix checks further
    // down.
    EXPECT_EQ(answer["reason"].asString().rfind("black-white mode is on", 0), 0u)
            << answer.toStyledString();

    // Other items still reach the HAL, whose own codes are named as the HAL's.
    answer = jsonAnswer(tool({"--json", "setDisplayOutputMode", "0", "999"}));
    EXPECT_EQ(answer["cause"], "hal");
    EXPECT_EQ(answer["reason"],
              "the HAL answered EINVAL (Invalid argument); the service passes the HAL's code on");
    // 0x020a holds port type 2 and mode 10. The display supports mode 10, so it is the port type,
    // 2 against its own 4, that gets the value refused.
    answer = jsonAnswer(tool({"--json", "setDisplayOutput", "0", "0x020a"}));
    EXPECT_EQ(answer["cause"], "portType");
    EXPECT_EQ(answer["reason"], "the value's port type 2 is not display 0's (DISPLAY_PORT_HDMI)");

    ASSERT_NO_FATAL_FAILURE(start(true));
    Result fullscreen = tool({"setHdmiFullscreen", "0", "true"});
    EXPECT_EQ(fullscreen.status, kExitRefused);
    EXPECT_EQ(fullscreen.out,
              "setHdmiFullscreen(display=0, value=true) -> -1 (refused: a TV platform offers no "
              "HDMI full screen)\n");
}

TEST_F(ToolEndToEndTest, AServiceWithoutAHalClientIsSaidOnceAndNamedInEachRefusal) {
    // The composer has to be gone before the service starts again, because the service looks for
    // its HAL only at its start. With a wait of 0 ms it is not held up by a HAL that will not
    // come.
    system->stopComposer();
    ASSERT_TRUE(system->startService({"HOST_HIDL_WAIT_MS=0"})) << system->diagnostics();
    // Three calls in one run, so the test can tell what is said once per run from what is said for
    // each call.
    Result result = tool({"--stdin"},
                         "setHdmiFullscreen 0 true\nsetColorTemperature 0 40\n"
                         "getHdmiNativeMode 0\n");
    EXPECT_EQ(result.status, kExitRefused);
    // Both setters are called refused, while the getter's -1 is called failed. Each line repeats
    // the cause, so it can be understood by itself.
    EXPECT_EQ(result.out,
              "setHdmiFullscreen(display=0, value=true) -> -1 (refused: the service has no HAL "
              "client, as its answers show, so it refuses every call that needs the HAL)\n"
              "setColorTemperature(display=0, value=40) -> -1 (refused: the service has no HAL "
              "client, as its answers show, so it refuses every call that needs the HAL)\n"
              "getHdmiNativeMode(display=0) -> -1 (failed: the service has no HAL client, as its "
              "answers show)\n");
    // The note appears once for the three calls, under the number of the first line that met the
    // condition. It lists the answers from which the tool concludes that there is no HAL client.
    EXPECT_EQ(result.err,
              "displayoutputctl: line 1: note: the service runs without a HAL client, by its "
              "answers (display 0 has port type 0, no active mode, HDMI native mode -1, "
              "HDCP_UNKNOWN, authorization ERROR, no noise reduction, no supported modes); it "
              "answers -1 to every setter that needs the HAL. It looks for the HAL once, at "
              "start: start the HAL first, then the service.\n");
    // A run of its own reaches the same conclusion, so the cause does not depend on earlier calls
    // in the same process.
    const Json::Value answer = jsonAnswer(tool({"--json", "setReadingMode", "0", "true"}));
    EXPECT_EQ(answer["cause"], "noHalClient");
    EXPECT_NE(ok({"dump"}).find("\n  HAL client                 none  none, by the service's "
                                "answers"),
              std::string::npos);
}

// A value the readers do not take back warns; what the HAL holds never reads as an I/O error.
TEST_F(ToolEndToEndTest, ValuesThatReadBackWronglyWarnAndAmbiguousAnswersSaySo) {
    // The HAL takes -5, so the status is success and the doubts go to standard error. There are
    // two: a reader will later see -5, which looks like a failure code, and the simulated panel
    // draws the value as 0.
    Result set = tool({"setEnhanceComponent", "0", "ENHANCE_BRIGHT", "-5"});
    EXPECT_EQ(set.status, kExitOk);
    EXPECT_NE(set.err.find("warning: value -5 is kept as given, but getEnhanceComponent then "
                           "answers -5, which reads like a failure code"),
              std::string::npos)
            << set.err;
    EXPECT_NE(set.err.find("the simulated panel of composer-host draws ENHANCE_BRIGHT from 0 to "
                           "100 (its range, not the interface's): -5 shows as 0"),
              std::string::npos)
            << set.err;
    const Json::Value answer =
            jsonAnswer(tool({"--json", "setEnhanceComponent", "0", "ENHANCE_BRIGHT", "500"}));
    // 500 draws only the warning about the panel's range, where it shows as 100. Being positive,
    // it cannot be mistaken for a failure code when it is read back.
    ASSERT_EQ(answer["warnings"].size(), 1u) << answer.toStyledString();
    EXPECT_NE(answer["warnings"][0].asString().find("500 shows as 100"), std::string::npos);

    // Set again because the call before left 500 in place, and the reads below need the negative
    // value.
    ok({"setEnhanceComponent", "0", "ENHANCE_BRIGHT", "-5"});
    Result get = tool({"getEnhanceComponent", "0", "ENHANCE_BRIGHT"});
    EXPECT_EQ(get.status, kExitOk);
    // EIO is error number 5, so -5 may be the stored value or a failure. The tool names both and
    // exits with success, as it cannot tell which one holds.
    EXPECT_EQ(get.out,
              "getEnhanceComponent(display=0, type=1 (ENHANCE_BRIGHT)) -> -5 (ambiguous: the "
              "value the HAL holds, or its failure code EIO (Input/output error); the interface "
              "does not tell them apart)\n");
    // The type is given by number here, 1 for ENHANCE_BRIGHT. In JSON the doubt is a separate
    // member, and ok stays true.
    const Json::Value read = jsonAnswer(tool({"--json", "getEnhanceComponent", "0", "1"}));
    EXPECT_TRUE(read["ok"].asBool());
    EXPECT_TRUE(read["ambiguous"].asBool());

    // Off a TV platform the service answers the mode it kept, whatever its sign.
    tool({"setDisplayOutputMode", "0", "-3"});
    // A negative mode gets an explanation of its own instead of the failure wording: on this
    // platform the number is what was last requested, not a code.
    EXPECT_EQ(ok({"getDisplayOutputMode", "0"}),
              "getDisplayOutputMode(display=0) -> -3 (the value last requested, as the service "
              "keeps it)\n");
}

// What outlasts a restart, by platform: `persisted`, `help OPERATION` and `dump`.
TEST_F(ToolEndToEndTest, SaysWhatOutlastsARestartOnThisPlatform) {
    // Writes a value other than the 25 that a new system starts with, so that the stored property
    // and the dump can be told from the default.
    ok({"setColorTemperature", "0", "40"});
    const std::string kept = ok({"persisted"});
    EXPECT_EQ(kept.rfind("Outlast a restart on this non-TV platform: ENHANCE_MODE, ENHANCE_BRIGHT, "
                         "ENHANCE_CONTRAST, ENHANCE_SATURATION, smart backlight, reading mode, "
                         "colour temperature\n",
                         0),
              0u)
            << kept;
    EXPECT_NE(kept.find("persist.vendor.display.color_temperature=40"), std::string::npos);
    // The dash stands for a setting with no stored value; the help text below says the same of the
    // margins in words.
    EXPECT_NE(kept.find("margins              -"), std::string::npos) << kept;
    const std::string help = ok({"help", "setDisplayMargin"});
    EXPECT_NE(help.find("Non-TV platform: kept by the service, never stored: lost when it "
                        "restarts.\n"),
              std::string::npos)
            << help;
    const std::string dump = ok({"dump", "0"});
    EXPECT_NE(dump.find("\nacross a restart (non-TV platform)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n  colour temperature         40  restored and sent to the HAL, unless "
                        "-1 (then 25)\n"),
              std::string::npos)
            << dump;
    // The kept output mode is the last requested one, beside the active one.
    tool({"setDisplayOutputMode", "0", "99"});
    // Mode 99 is not among the supported ones, so the active mode stays at 10 while the service
    // keeps 99. The dump has to show both numbers, or the kept one would pass for the mode in use.
    EXPECT_NE(ok({"dump", "0"})
                      .find("\n  requested output mode      99  the last requested one, "
                            "kept by the service; active mode 10\n"),
              std::string::npos);

    ASSERT_NO_FATAL_FAILURE(start(true));
    // The same command now has to report that nothing is restored, since the answer depends on the
    // platform and not on the operations.
    const Json::Value tv = parseJson(ok({"--json", "persisted"}));
    EXPECT_EQ(tv["platform"], "tv");
    EXPECT_EQ(tv["restored"].size(), 0u);
    EXPECT_EQ(ok({"persisted"}).rfind("Outlast a restart on this TV platform: nothing", 0), 0u);
}

TEST_F(ToolEndToEndTest, OperationNamesWorkInAnyCase) {
    // The output carries the catalogue's spelling, not the one that was typed.
    EXPECT_EQ(ok({"GETDISPLAYOUTPUTTYPE", "0"}),
              "getDisplayOutputType(display=0) -> 4 (DISPLAY_PORT_HDMI)\n");
    EXPECT_EQ(ok({"help", "setenhancecomponent"})
                      .rfind("usage: displayoutputctl setEnhanceComponent", 0),
              0u);
}

// The zsh script run as zsh runs it, with compadd standing in for the completion system.
TEST_F(ToolEndToEndTest, ZshCompletesEnumNamesAndTheServicesModes) {
    if (access("/usr/bin/zsh", X_OK) != 0) GTEST_SKIP() << "zsh is not installed";
    const std::string ctl = DISPLAYOUTPUTCTL_PATH;
    auto complete = [&](const std::string& typed, int current) {
        // compdef is stubbed out because no completion system is loaded. The compadd stub drops
        // its first argument and prints the array whose name is in the next one, which turns the
        // candidates into lines the test can compare. The script then sets words and CURRENT, the
        // variables zsh would fill, and calls the completion function.
        const std::string script = "compdef() { :; }\nsource <(" + ctl +
                                   " completion zsh)\n"
                                   "compadd() { shift; print -l -- \"${(@P)1}\"; }\n"
                                   "words=(" +
                                   ctl + " " + typed + ")\nCURRENT=" + std::to_string(current) +
                                   "\n_displayoutputctl\n";
        // The -f option keeps the user's startup files out. The system's environment is passed on
        // because completing modes asks the running service.
        return testsupport::runProgram("/usr/bin/zsh", {"-f", "-c", script},
                                       ChildOptions{system->environment(), {}, "", false});
    };
    // zsh counts words from 1, and the program itself is the first, so 4 points at enhance_b.
    Result names = complete("setEnhanceComponent 0 enhance_b", 4);
    EXPECT_EQ(names.status, 0) << names.err;
    EXPECT_EQ(names.out, "ENHANCE_BRIGHT\n");
    // The quoted empty word holds the place of an argument not yet typed, so nothing narrows the
    // list and all four modes are offered.
    Result modes = complete("setDisplayOutputMode 0 ''", 4);
    EXPECT_EQ(modes.out, "4\n5\n10\n16\n") << modes.err;
}

// On a terminal each round is drawn over the last; piped, rounds follow each other as lines.
TEST_F(ToolEndToEndTest, WatchRedrawsInPlaceOnATerminal) {
    // The script program supplies the terminal: it runs the command on a pseudo-terminal and
    // passes the output on, which lets the test see what the tool writes when it is not piped.
    if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script is not installed";
    const std::string command =
            std::string(DISPLAYOUTPUTCTL_PATH) + " watch --count 2 --interval 10 0";
    // With -e the exit status of script is that of the command, so the status check below is about
    // the tool. The recording itself goes to /dev/null.
    Result onTerminal =
            testsupport::runProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"},
                                    ChildOptions{system->environment(), {}, "", false});
    EXPECT_EQ(onTerminal.status, 0) << onTerminal.err;
    // Round 1 moves the cursor home and clears the screen; round 2 only moves it home and writes
    // over the old text. Each line then ends with an erase to the end of the line, or the tail of
    // a longer old line would stay. The carriage return before the newline is added by the
    // terminal.
    EXPECT_EQ(onTerminal.out.rfind("\x1b[H\x1b[2Jwatch round 1 at ", 0), 0u) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("\x1b[Hwatch round 2 at "), std::string::npos);
    EXPECT_NE(onTerminal.out.find("\x1b[K\r\n"), std::string::npos);

    // The same arguments through a pipe must give no escape character at all, so the output can be
    // logged or searched.
    const std::string piped = ok({"watch", "--count", "2", "--interval", "10", "0"});
    EXPECT_EQ(piped.find('\x1b'), std::string::npos);
    EXPECT_EQ(piped.rfind("watch round 1 at ", 0), 0u);
}

TEST_F(ToolEndToEndTest, CompletesTheModesTheRunningServiceSupports) {
    // Of the modes 4, 5, 10 and 16 only the last two begin with the typed 1. The operation name is
    // found in any case here too.
    EXPECT_EQ(ok({"__complete", "setdisplayoutputmode", "0", "1"}), "10\n16\n");
    // Candidates are whole output values in hexadecimal, the display's port type 4 joined with
    // each supported mode: mode 16 gives 0x0410.
    EXPECT_EQ(ok({"__complete", "setDisplayOutput", "0", "0x04"}),
              "0x0404\n0x0405\n0x040a\n0x0410\n");
}

TEST_F(ToolEndToEndTest, VersionReportsTheInterface) {
    EXPECT_EQ(ok({"version"}), "IDisplayOutputManager version 2, hash notfrozen\n");
    EXPECT_EQ(ok({"--json", "version"}), "{\"hash\":\"notfrozen\",\"version\":2}\n");
}

TEST_F(ToolEndToEndTest, RawCallReachesTheSameOperation) {
    // Status header EX_NONE, then the output value.
    EXPECT_EQ(ok({"call", "2", "i32", "0"}), "Result: Parcel(00000000 0000040a) = [0, 1034]\n");
    // Code 6 is the operation that sets the output mode, as the named read after it shows by
    // answering 16. The reply holds the status header and then the result, both 0.
    EXPECT_EQ(ok({"call", "6", "i32", "0", "i32", "16"}),
              "Result: Parcel(00000000 00000000) = [0, 0]\n");
    EXPECT_EQ(ok({"getDisplayOutputMode", "0"}), "getDisplayOutputMode(display=0) -> 16\n");
    EXPECT_EQ(ok({"--json", "call", "14", "i32", "0"}),
              "{\"args\":[0],\"code\":14,\"reply\":[0,0]}\n");

    // No operation has this code, so the service rejects the transaction itself. That is a failure
    // and not a refusal, since no operation gave an answer.
    Result unknown = tool({"call", "0x99"});
    EXPECT_EQ(unknown.status, kExitFailed);
    EXPECT_NE(unknown.out.find("STATUS_UNKNOWN_TRANSACTION"), std::string::npos) << unknown.out;
}

TEST_F(ToolEndToEndTest, BadInputFailsWithOneLineAndCallsNothing) {
    // Each entry breaks one rule of the command line. 2147483648 is one more than the largest
    // 32-bit signed number, so it must be turned down and not wrapped to a negative mode.
    const std::vector<std::vector<std::string>> cases = {
            {"setDisplayOutputMod", "0", "7"},            // unknown operation
            {"setDisplayOutputMode", "0"},                // too few arguments
            {"getDisplayOutput", "0", "1"},               // too many
            {"setDisplayOutputMode", "0", "seven"},       // not a number
            {"setDisplayOutputMode", "0", "2147483648"},  // out of 32-bit range
            {"setHdmiFullscreen", "0", "maybe"},          // not a boolean
            {"call", "6", "f32", "1"},                    // unknown raw type
    };
    for (const auto& args : cases) {
        Result result = tool(args);
        EXPECT_EQ(result.status, kExitUsage) << args[0];
        EXPECT_EQ(result.out, "") << args[0];
        // The message and the usage hint share a single line, and standard output stays empty, so
        // a script never takes the error for an answer.
        EXPECT_EQ(countLines(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find("usage: displayoutputctl"), std::string::npos) << result.err;
    }
    // Nothing was called: the mode is still the one the service started with.
    EXPECT_EQ(ok({"getDisplayOutputMode", "0"}), "getDisplayOutputMode(display=0) -> 0\n");
}

TEST_F(ToolEndToEndTest, MissingServiceGivesAClearMessageAfterABoundedWait) {
    testsupport::TempDir empty;
    // An existing but empty directory as registry: the tool can look there, finds no service and
    // uses up its wait. These values replace the fixture's, whose service would otherwise be
    // found.
    const std::vector<std::string> env = {"HOST_SERVICE_DIR=" + empty.path(),
                                          "HOST_PROPERTY_DIR=" + empty.path()};
    Result result = runTool({"--wait-ms", "200", "getDisplayOutput", "0"}, env);
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_EQ(result.out, "");
    // The message repeats the 200 ms and the directory it was given, so the reader can see a wrong
    // registry at once.
    EXPECT_EQ(result.err,
              "displayoutputctl: service vendor.display.output.IDisplayOutputManager/default is "
              "not running (waited 200 ms for it in HOST_SERVICE_DIR=" +
                      empty.path() + ")\n");
}

TEST_F(ToolEndToEndTest, AMissingRegistryIsNamedAndNeverCreated) {
    testsupport::TempDir tmp;
    const std::string gone = tmp.path() + "/deleted-run";
    // Unlike an empty registry, one that does not exist is reported as such, since waiting for a
    // service there would hide a mistyped or deleted path.
    Result result = runTool({"--wait-ms", "50", "dump"}, {"HOST_SERVICE_DIR=" + gone});
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_NE(result.err.find("HOST_SERVICE_DIR=" + gone + " does not exist"), std::string::npos)
            << result.err;
    EXPECT_FALSE(exists(gone));

    // Without the export the tool looks in the stand-in's default registry, and says so.
    const std::string fallback = tmp.path() + "/host-services-" + std::to_string(getuid());
    // HOST_SERVICE_DIR must be removed and not just left out, because the fixture's running system
    // has put its directories into this process's environment. TMPDIR moves the default registry
    // into the test's own directory, where it surely does not exist.
    result = runTool({"--wait-ms", "50", "getDisplayOutput", "0"}, {"TMPDIR=" + tmp.path()}, "",
                     {"HOST_SERVICE_DIR"});
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_NE(result.err.find("the default registry " + fallback + " does not exist"),
              std::string::npos)
            << result.err;
    EXPECT_NE(result.err.find("HOST_SERVICE_DIR is unset"), std::string::npos) << result.err;
    EXPECT_FALSE(exists(fallback));
}

// One call and what is expected of it. The shown parts are searched for in standard output, so
// they need not be whole lines.
struct RealCall {
    std::vector<std::string> args;
    int status;
    const char* shown;     // part of the output
    const char* notShown;  // what must not be in it, or null
};

TEST_F(ToolEndToEndTest, ExitStatusAndMeaningOfRealAnswers) {
    // The rows run from top to bottom against one service, and the order counts: ENHANCE_BRIGHT is
    // set to 60 in one row and read back as 60 in the next.
    const RealCall calls[] = {
            {{"setDisplayOutputMode", "0", "999"},
             kExitRefused,
             "-> -22 (failed: EINVAL, Invalid argument, from the HAL)",
             nullptr},
            {{"getDisplayOutput", "7"},
             kExitRefused,
             "failed: 0xedff has mode byte 0xff",
             "port type 237"},
            {{"getDisplayOutputType", "7"},
             kExitRefused,
             "-> -19 (failed: ENODEV, No such device)",
             nullptr},
            {{"setDisplay3DMode", "7", "LAYER_MODE_3D_TOP_BOTTOM", "0"},
             kExitRefused,
             "mode=2 (LAYER_MODE_3D_TOP_BOTTOM)",
             nullptr},
            {{"setEnhanceComponent", "0", "ENHANCE_BRIGHT", "60"}, kExitOk, "-> 0 (ok)", nullptr},
            {{"getEnhanceComponent", "0", "enhance_bright"},
             kExitOk,
             "getEnhanceComponent(display=0, type=1 (ENHANCE_BRIGHT)) -> 60\n",
             nullptr},
            {{"getColorTemperature", "0"}, kExitOk, "-> 25\n", nullptr},
    };
    for (const RealCall& c : calls) {
        Result result = tool(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << ": " << result.out << result.err;
        EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
        // Used for display 7, whose answer 0xedff has 0xed = 237 in the port byte. That is the low
        // byte of -19, an error code, and must not be printed as a port type.
        if (c.notShown) {
            EXPECT_EQ(result.out.find(c.notShown), std::string::npos) << result.out;
        }
    }
    Result lines = tool({"--stdin"}, "getDisplayOutput 0\n\nsetDisplayOutputMod 0 5\n");
    EXPECT_EQ(lines.status, kExitUsage);
    EXPECT_EQ(lines.err.rfind("displayoutputctl: line 3: unknown operation 'setDisplayOutputMod' "
                              "(did you mean setDisplayOutputMode?)",
                              0),
              0u)
            << lines.err;
}

TEST_F(ToolEndToEndTest, DumpShowsEveryDisplayTheHalReportsAndTheSameAsJson) {
    // Two displays and an active mode other than the usual 10, so the dump cannot pass by showing
    // the defaults.
    ASSERT_NO_FATAL_FAILURE(start(false, {"--displays", "2", "--active-mode", "5"}));
    ok({"setColorTemperature", "0", "40"});
    const std::string text = ok({"dump"});
    EXPECT_EQ(text.rfind("service\n  instance                   "
                         "vendor.display.output.IDisplayOutputManager/default\n",
                         0),
              0u)
            << text;
    for (const char* line :
         {"\ndisplay 0\n", "\ndisplay 1\n", "\n  port type                  4  DISPLAY_PORT_HDMI\n",
          "\n  supported modes            4 5 10 16  active mode 5 among them\n",
          "\n  ENHANCE_SATURATION         50\n", "\n  colour temperature         40\n",
          "\n  HDCP level                 5  HDCP_V2_2\n",
          "\n  platform                   default  non-TV: "
          "ro.build.characteristics is unset\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    EXPECT_EQ(text.find("display 2"), std::string::npos) << text;

    const std::string json = ok({"--json", "dump"});
    // The whole state is one line of JSON, so a reader can take one line as one state.
    EXPECT_EQ(countLines(json), 1u);
    const Json::Value state = parseJson(json);
    EXPECT_TRUE(state["ok"].asBool());
    // The six are the service, the two displays, the picture settings, the content protection and
    // the persisted values, in that order. Hence index 2 is display1 and index 3 holds the colour
    // temperature.
    ASSERT_EQ(state["sections"].size(), 6u);
    EXPECT_EQ(state["sections"][2]["id"], "display1");
    for (const Json::Value& item : state["sections"][3]["items"]) {
        if (item["key"] == "colorTemperature") {
            EXPECT_EQ(item["value"], 40);
        }
    }

    // A display asked for by number has its section printed even when it is absent, with the
    // failure in place of the port type, and the exit status tells a script about it.
    Result missing = tool({"dump", "5"});
    EXPECT_EQ(missing.status, kExitRefused);
    EXPECT_NE(missing.out.find("port type                  -19  failed: ENODEV"), std::string::npos)
            << missing.out;
}

TEST_F(ToolEndToEndTest, DumpHalAddsTheHalsOwnDebugText) {
    const std::string text = ok({"dump", "--hal", "0"});
    EXPECT_NE(text.find("\nHAL vendor.display.config@1.0::IDisplayConfig/default dumpDebugInfo\n"
                        "  SimulatedDisplay: 1 display(s)\n  display 0: port=4 mode=10 "),
              std::string::npos)
            << text;
    // Here --json follows the command and its own option, so the tool has to accept it in that
    // place too.
    const Json::Value state = parseJson(ok({"dump", "--hal", "--json"}));
    EXPECT_TRUE(state["hal"]["ok"].asBool());
    EXPECT_EQ(state["hal"]["text"].asString().rfind("SimulatedDisplay: 1 display(s)\n", 0), 0u);
}

TEST_F(ToolEndToEndTest, WatchMarksWhatChangedSinceTheLastRound) {
    // Without --count the watch goes on by itself, so it is run in the background while the test
    // changes a value through a second run of the tool.
    testsupport::ChildProcess watch(DISPLAYOUTPUTCTL_PATH, {"watch", "--interval", "50", "0"},
                                    system->environment());
    ASSERT_TRUE(watch.started());
    // Waiting for round 2 makes sure that a complete round with the old value has been taken. A
    // change made earlier could fall into the first round, which has nothing to be compared with.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return watch.stdoutText().find("watch round 2 at") != std::string::npos;
    })) << watch.stdoutText()
        << watch.stderrText();
    ok({"setColorTemperature", "0", "40"});
    // Polled because the change appears only in the next round, which starts up to 50 ms later.
    // The output is gathered from the start, so the marked line is still found after more rounds
    // have followed.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return watch.stdoutText().find("* colour temperature         40  (was 25)\n") !=
               std::string::npos;
    })) << watch.stdoutText();
    // The setting and the property that keeps it.
    EXPECT_NE(watch.stdoutText().find(", 2 changed since the last round (*)"), std::string::npos);
}

TEST_F(ToolEndToEndTest, BashCompletesEnumNamesThroughTheTool) {
    const std::string ctl = DISPLAYOUTPUTCTL_PATH;
    // The test fills in COMP_WORDS and COMP_CWORD as bash would and prints COMPREPLY one entry per
    // line. bash counts the words from 0, so the fourth one, enhance_b, has index 3 where zsh has
    // 4.
    const std::string script =
            "source <(" + ctl + " completion bash)\n" + "COMP_WORDS=(" + ctl +
            " setEnhanceComponent 0 enhance_b)\n" +
            "COMP_CWORD=3\n_displayoutputctl\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    Result result = testsupport::runProgram("/bin/bash", {"-c", script});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "ENHANCE_BRIGHT\n");
}

TEST_F(ToolEndToEndTest, ServiceThatDiedIsReportedNotAwaited) {
    // SIGKILL leaves the service no chance to tidy up or sign off. Waiting for its end keeps the
    // tool from reaching a process that is still dying.
    system->service()->kill(SIGKILL);
    ASSERT_TRUE(system->service()->waitForExit(std::chrono::seconds(10)));
    Result result = tool({"--wait-ms", "0", "getDisplayOutput", "0"});
    EXPECT_EQ(result.status, kExitFailed);
    // Its stale socket may still be found, then the call meets a dead peer.
    EXPECT_TRUE(result.err.find("is not running") != std::string::npos ||
                result.out.find("STATUS_DEAD_OBJECT") != std::string::npos)
            << result.err << result.out;
}

// A service of an older stub generator: it answers getInterfaceVersion and nothing else.
binder_status_t answerOnlyTheVersion(AIBinder*, transaction_code_t code, const AParcel*,
                                     AParcel* out) {
    // Refusing the other codes here is what makes getInterfaceHash fail in the transport, just as
    // a stub that does not know it would.
    if (code != interfaceVersionCode()) return STATUS_UNKNOWN_TRANSACTION;
    AStatus* ok = AStatus_newOk();
    binder_status_t status = AParcel_writeStatusHeader(out, ok);
    // Freed before the write's status is looked at, so it is released on both paths. The reply is
    // a status header followed by the number 2.
    AStatus_delete(ok);
    return status == STATUS_OK ? AParcel_writeInt32(out, 2) : status;
}

TEST(ToolVersionTest, AHashTheStubDoesNotAnswerIsUnavailableNotAFailure) {
    // This test runs no composer-host or displayoutputd. The directories give it a registry of its
    // own, and the tool is pointed there through their environment.
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    // The service needs no state: the creation callback hands back the null argument it was given,
    // and the destruction callback has nothing to release.
    const AIBinder_Class* clazz = AIBinder_Class_define(
            interfaceDescriptor().c_str(), [](void* args) { return args; }, [](void*) {},
            answerOnlyTheVersion);
    ndk::SpAIBinder service(AIBinder_new(clazz, nullptr));
    const std::string instance = interfaceDescriptor() + "/default";
    ASSERT_EQ(AServiceManager_addService(service.get(), instance.c_str()), STATUS_OK);
    // This thread is about to block until the tool ends, so other threads have to take the tool's
    // calls. Without the pool the tool would get no answer.
    ABinderProcess_startThreadPool();

    Result result = runTool({"version"}, dirs.environment());
    EXPECT_EQ(result.status, kExitOk) << result.err;
    EXPECT_EQ(result.out,
              "IDisplayOutputManager version 2, hash unavailable (the service's stub does not "
              "answer getInterfaceHash)\n");
    // The version alone is enough for the version command, but an ordinary operation still fails
    // when the stub does not know its code.
    result = runTool({"getDisplayOutput", "0"}, dirs.environment());
    EXPECT_EQ(result.status, kExitFailed);
    EXPECT_NE(result.out.find("STATUS_UNKNOWN_TRANSACTION"), std::string::npos) << result.out;
}

TEST_F(ToolEndToEndTest, ServiceThatDoesNotAnswerIsGivenUpOnAfterTheReplyTimeout) {
    // A stopped process still takes connections and requests into its sockets, and answers none.
    struct Case {
        const char* stopped;
        testsupport::ChildProcess* process;
        std::string out;
        std::string err;
    };
    // The same timeout shows in two places. With the composer stopped, the tool reaches the
    // service and the call itself fails, which is printed as the call's outcome. With the service
    // stopped, the tool never learns who it is talking to and reports that on standard error.
    const Case cases[] = {
            // The service answers who it is, then waits for its HAL in the call.
            {"composer", system->composer(),
             "getDisplayOutput(display=0) failed: transaction failed: STATUS_TIMED_OUT (-110), "
             "no reply in time (--timeout-ms)\n",
             ""},
            {"service", system->service(), "",
             "displayoutputctl: service vendor.display.output.IDisplayOutputManager/default did "
             "not answer within 300 ms\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopped);
        ASSERT_TRUE(c.process->kill(SIGSTOP));
        // The tool should give up after 300 ms; the 10 seconds are an outer limit, so a tool that
        // ignores its own timeout fails the test and does not hang it.
        Result result = testsupport::runProgram(
                DISPLAYOUTPUTCTL_PATH, {"--timeout-ms", "300", "getDisplayOutput", "0"},
                ChildOptions{system->environment(), {}, std::nullopt, false},
                std::chrono::seconds(10));
        // Resumed before the results are checked, because the second case needs the composer
        // running again, and so does the last call of the test.
        ASSERT_TRUE(c.process->kill(SIGCONT));
        EXPECT_EQ(result.status, kExitFailed);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    // Both carry on once they run again.
    EXPECT_EQ(tool({"getDisplayOutput", "0"}).status, kExitOk);
}

}  // namespace
}  // namespace tooltest
