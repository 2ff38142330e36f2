/*
 * Checks the service's display output calls: the packed type-and-mode value, the separate mode
 * calls, the mode list, HDMI fullscreen and two plain pass-through reads. The main split is by
 * platform. On Platform::kTv the mode calls use the HAL's active mode and fullscreen is refused;
 * on kDefault the setters go through setDisplayArgs, and the matching reads answer values that the
 * service keeps itself. Single tests and parameter tables cover values and failures, and
 * OutputHalCallTest runs one operation at a time on a strict mock to fix the exact HAL calls,
 * their order and the debug lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ServiceHarness.h"

namespace servicetest {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InvokeArgument;
using ::testing::IsEmpty;
using ::testing::Return;

constexpr hal::DisplayPortType kHdmi = hal::DisplayPortType::DISPLAY_PORT_HDMI;

// error and mode are what the HAL passes to the getActiveMode callback; expected is the packed
// value, with the type in bits 8 to 15 and the mode in bits 0 to 7.
struct OutputValueCase {
    const char* name;
    hal::DisplayPortType type;
    int32_t error;
    uint32_t mode;
    int32_t expected;
    friend void PrintTo(const OutputValueCase& c, std::ostream* os) { *os << c.name; }
};

class GetDisplayOutputTest : public ::testing::TestWithParam<OutputValueCase> {};

// The result is ((type & 0xFF) << 8) | (mode & 0xFF), with 0xFF as the mode byte when the callback
// brings an error. The ASSERT on isOk stops the test early, since value means nothing after a
// failed call.
TEST_P(GetDisplayOutputTest, PacksTypeAboveModeByte) {
    const OutputValueCase& c = GetParam();
    ServiceHarness<> h(Platform::kDefault);
    EXPECT_CALL(h.hal(), getDisplayPortType(2)).WillOnce(Return(c.type));
    EXPECT_CALL(h.hal(), getActiveMode(2, _)).WillOnce(InvokeArgument<1>(c.error, c.mode));

    int32_t value = 0;
    ASSERT_TRUE(h.service().getDisplayOutput(2, &value).isOk());
    EXPECT_EQ(value, c.expected);
}

// Traced: type 4 and mode 10 give 0x040A, which is 1034; error 3 drops the mode 10 and gives
// 0x04FF; mode 0x1234 keeps 0x34; type 0x1208 keeps 0x08, so with mode 1 the result is 0x0801.
// Neither field can spill into the other.
INSTANTIATE_TEST_SUITE_P(
        Values, GetDisplayOutputTest,
        ::testing::Values(OutputValueCase{"HdmiMode10", kHdmi, 0, 10, 1034},
                          OutputValueCase{"ModeErrorShowsFF", kHdmi, 3, 10, 0x04FF},
                          OutputValueCase{"WideModeCutToLowByte", kHdmi, 0, 0x1234, 0x0434},
                          OutputValueCase{"WideTypeCutToLowByte",
                                          static_cast<hal::DisplayPortType>(0x1208), 0, 1, 0x0801}),
        [](const auto& info) { return std::string(info.param.name); });

// The lines come from two inner steps, type first, then the error and mode as the callback
// delivered them. getDisplayOutput adds no line of its own.
TEST(OutputOperationsTest, GetDisplayOutputLogsTypeNameThenModeCallback) {
    ServiceHarness<> h(Platform::kDefault);
    EXPECT_CALL(h.hal(), getDisplayPortType(0)).WillOnce(Return(kHdmi));
    EXPECT_CALL(h.hal(), getActiveMode(0, _)).WillOnce(InvokeArgument<1>(0, 10u));

    int32_t value = 0;
    h.service().getDisplayOutput(0, &value);
    EXPECT_THAT(h.debugLines(),
                ElementsAre("_getType type=DISPLAY_PORT_HDMI", "_getMode err=0, mode=10"));
}

// Without a HAL the type is 0 and the mode byte is 0xFF, so the packed value is 0x00FF, or 255. No
// _getMode line appears.
TEST(OutputOperationsTest, GetDisplayOutputWithoutHalIs255) {
    ServiceHarness<> h(Platform::kNoHal);
    int32_t value = 0;
    h.service().getDisplayOutput(0, &value);
    EXPECT_EQ(value, 255);
    EXPECT_THAT(h.debugLines(), ElementsAre("_getType type=DISPLAY_PORT_NONE"));
}

TEST(OutputOperationsTest, GetDisplayOutputTypeShowsUnnamedTypeInHex) {
    ServiceHarness<> h(Platform::kDefault);
    EXPECT_CALL(h.hal(), getDisplayPortType(1))
            .WillOnce(Return(static_cast<hal::DisplayPortType>(3)));
    int32_t type = 0;
    h.service().getDisplayOutputType(1, &type);
    EXPECT_EQ(type, 3);
    EXPECT_THAT(h.debugLines(), ElementsAre("_getType type=0x3"));
}

struct SetOutputCase {
    const char* name;
    int32_t value;
    uint32_t expectedMode;
    friend void PrintTo(const SetOutputCase& c, std::ostream* os) { *os << c.name; }
};

class SetDisplayOutputTest : public ::testing::TestWithParam<SetOutputCase> {};

// setDisplayOutput first asks the HAL for the current type and compares it with bits 8 to 15 of
// the value, then sets bits 0 to 7 as the mode. Bits 16 and up play no part in the comparison. The
// -22 shows that the HAL's result is handed back as it is.
TEST_P(SetDisplayOutputTest, SetsLowByteAsActiveModeIgnoringUpperBits) {
    const SetOutputCase& c = GetParam();
    ServiceHarness<> h(Platform::kDefault);
    EXPECT_CALL(h.hal(), getDisplayPortType(0)).WillOnce(Return(kHdmi));
    EXPECT_CALL(h.hal(), setActiveMode(0, c.expectedMode)).WillOnce(Return(-22));

    int32_t ret = 0;
    h.service().setDisplayOutput(0, c.value, &ret);
    EXPECT_EQ(ret, -22);
    EXPECT_THAT(h.errorLines(), IsEmpty());
}

// All three values carry 0x04 in bits 8 to 15, so they pass the type comparison. 0x10405 has bit
// 16 set and still sets mode 5; 0xFFFF04FF is negative as int32_t and still sets mode 255.
INSTANTIATE_TEST_SUITE_P(Values, SetDisplayOutputTest,
                         ::testing::Values(SetOutputCase{"Mode10", 0x040A, 10},
                                           SetOutputCase{"Bit16Ignored", 0x10405, 5},
                                           SetOutputCase{"HighBitsIgnored",
                                                         static_cast<int32_t>(0xFFFF04FFu), 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// 0x020A asks for type 2 while the HAL reports 4, so the mode must not be set and the answer is
// -1. The error line doesn't depend on the debug switch, whereas the _getType line does and is
// absent here.
TEST(OutputOperationsTest, SetDisplayOutputTypeMismatchLogsErrorEvenWithDebugOff) {
    ServiceHarness<> h(Platform::kDefault, Debug::kOff);
    EXPECT_CALL(h.hal(), getDisplayPortType(0)).WillOnce(Return(kHdmi));
    EXPECT_CALL(h.hal(), setActiveMode(_, _)).Times(0);

    int32_t ret = 0;
    h.service().setDisplayOutput(0, 0x020A, &ret);
    EXPECT_EQ(ret, -1);
    EXPECT_THAT(h.errorLines(), ElementsAre("setDisplayOutput: device type error"));
    EXPECT_THAT(h.debugLines(), IsEmpty());
}

// The type without a HAL is 0, and 0x0005 has 0 in its type byte, so the two compare equal. The
// failure comes later, from the mode step, and leaves a debug line with ret=-1 but no error line.
TEST(OutputOperationsTest, SetDisplayOutputWithoutHalPassesTypeTestAndFails) {
    ServiceHarness<> h(Platform::kNoHal);
    int32_t ret = 0;
    h.service().setDisplayOutput(0, 0x0005, &ret);
    EXPECT_EQ(ret, -1);
    EXPECT_THAT(h.errorLines(), IsEmpty());
    EXPECT_THAT(h.debugLines(),
                ElementsAre("_getType type=DISPLAY_PORT_NONE", "_setMode display=0 mode=5 ret=-1"));
}

// On kDefault, getDisplayOutputMode answers a value kept by the service, 0 at the start.
// setDisplayOutput sets mode 10 in the HAL but doesn't update that value, so the read still gives
// 0.
TEST(OutputOperationsTest, SetDisplayOutputLeavesKeptModeAlone) {
    ServiceHarness<> h(Platform::kDefault);
    EXPECT_CALL(h.hal(), getDisplayPortType(0)).WillOnce(Return(kHdmi));
    EXPECT_CALL(h.hal(), setActiveMode(0, 10u)).WillOnce(Return(0));
    int32_t ret = -1;
    h.service().setDisplayOutput(0, 0x040A, &ret);
    int32_t mode = -1;
    h.service().getDisplayOutputMode(0, &mode);
    EXPECT_EQ(mode, 0);
}

// Test name generator for gtest, which allows only letters, digits and underscores and wants each
// name in a suite to be unique.
std::string platformCaseName(const ::testing::TestParamInfo<Platform>& info) {
    return platformName(info.param);
}

class OutputPlatformTest : public ::testing::TestWithParam<Platform> {
  protected:
    bool tv() const { return GetParam() == Platform::kTv; }
};

// The HAL answers 3 on both routes so that the result can be checked once for both. On TV the
// inner _setMode step logs first, then the operation itself; the other route calls setDisplayArgs
// with command 0 and logs one line.
TEST_P(OutputPlatformTest, SetDisplayOutputModeGoesToActiveModeOnTvElseToCommandZero) {
    ServiceHarness<> h(GetParam());
    if (tv()) {
        EXPECT_CALL(h.hal(), setActiveMode(0, 7u)).WillOnce(Return(3));
        EXPECT_CALL(h.hal(), setDisplayArgs(_, _, _, _)).Times(0);
    } else {
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 0, 7, 0)).WillOnce(Return(3));
        EXPECT_CALL(h.hal(), setActiveMode(_, _)).Times(0);
    }
    int32_t ret = 0;
    h.service().setDisplayOutputMode(0, 7, &ret);
    EXPECT_EQ(ret, 3);
    if (tv()) {
        EXPECT_THAT(h.debugLines(), ElementsAre("_setMode display=0 mode=7 ret=3",
                                                "setDisplayOutputMode display=0 value=7 ret=3"));
    } else {
        EXPECT_THAT(h.debugLines(), ElementsAre("setDisplayOutputMode display=0 value=7 ret=3"));
    }
}

// The kept mode isn't held per display: it's set through display 0 and read through display 1.
// It's also stored although the HAL answers -22, so the read gives the last requested mode, not
// the last accepted one.
TEST_P(OutputPlatformTest, GetDisplayOutputModeAsksHalOnTvElseAnswersKeptMode) {
    ServiceHarness<> h(GetParam());
    if (tv()) {
        EXPECT_CALL(h.hal(), getActiveMode(1, _)).WillOnce(InvokeArgument<1>(0, 16u));
    } else {
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 0, 16, 0)).WillOnce(Return(-22));
        EXPECT_CALL(h.hal(), getActiveMode(_, _)).Times(0);
        int32_t ret = 0;
        h.service().setDisplayOutputMode(0, 16, &ret);
        h.clearLog();
    }
    int32_t mode = 0;
    h.service().getDisplayOutputMode(1, &mode);
    EXPECT_EQ(mode, 16);
    if (tv()) {
        EXPECT_THAT(h.debugLines(), ElementsAre("_getMode err=0, mode=16",
                                                "getDisplayOutputMode display=1 value=16"));
    } else {
        EXPECT_THAT(h.debugLines(), ElementsAre("getDisplayOutputMode display=1 value=16"));
    }
}

// Fullscreen goes out as command 6 with 2 for on and 0 for off as the last argument. The service
// keeps the requested state even when the HAL answers 5, but on TV it answers -1 and keeps
// nothing, so reads stay false there.
TEST_P(OutputPlatformTest, HdmiFullscreenIsRefusedOnTvElseSentAsCommandSix) {
    ServiceHarness<> h(GetParam());
    if (tv()) {
        EXPECT_CALL(h.hal(), setDisplayArgs(_, _, _, _)).Times(0);
    } else {
        ::testing::InSequence order;
        // The first and third expectations are the same, so the sequence is what tells them apart.
        // Without it gmock would try the newest match first, and the second switch-on would exceed
        // its single allowed call.
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 6, 0, 2)).WillOnce(Return(0));
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 6, 0, 0)).WillOnce(Return(5));
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 6, 0, 2)).WillOnce(Return(0));
    }
    int32_t ret = 0;
    bool on = false;
    h.service().setHdmiFullscreen(0, true, &ret);
    EXPECT_EQ(ret, tv() ? -1 : 0);
    h.service().getHdmiFullscreen(0, &on);
    EXPECT_EQ(on, !tv());
    h.service().setHdmiFullscreen(0, false, &ret);
    EXPECT_EQ(ret, tv() ? -1 : 5);
    h.service().getHdmiFullscreen(0, &on);
    EXPECT_FALSE(on);
    h.service().setHdmiFullscreen(0, true, &ret);
    h.clearLog();

    // Reads display 3 although the state was set through display 0: as with the mode, one flag
    // serves both.
    h.service().getHdmiFullscreen(3, &on);
    EXPECT_EQ(on, !tv());
    EXPECT_THAT(h.debugLines(), ElementsAre(tv() ? "getHdmiFullscreen display=3 value=0"
                                                 : "getHdmiFullscreen display=3 value=1"));
}

// The ON_CALL matters off TV only; on TV the service answers -1 without reaching it. The flag is
// logged as 1, not as true.
TEST_P(OutputPlatformTest, SetHdmiFullscreenLogsValueAsDigitAndResult) {
    ServiceHarness<> h(GetParam());
    ON_CALL(h.hal(), setDisplayArgs(0, 6, 0, 2)).WillByDefault(Return(4));
    int32_t ret = 0;
    h.service().setHdmiFullscreen(0, true, &ret);
    EXPECT_THAT(h.debugLines(), ElementsAre(tv() ? "setHdmiFullscreen display=0 value=1 ret=-1"
                                                 : "setHdmiFullscreen display=0 value=1 ret=4"));
}

INSTANTIATE_TEST_SUITE_P(Platforms, OutputPlatformTest,
                         ::testing::Values(Platform::kTv, Platform::kDefault), platformCaseName);

// The callback delivers both error 3 and mode 10; the error wins and the read gives -1, where
// getDisplayOutput would put 0xFF in the mode byte. The log still shows the mode as delivered.
TEST(OutputOperationsTest, ModeErrorFromActiveModeCallbackYieldsMinusOne) {
    ServiceHarness<> h(Platform::kTv);
    EXPECT_CALL(h.hal(), getActiveMode(0, _)).WillOnce(InvokeArgument<1>(3, 10u));
    int32_t mode = 0;
    h.service().getDisplayOutputMode(0, &mode);
    EXPECT_EQ(mode, -1);
    EXPECT_THAT(h.debugLines(),
                ElementsAre("_getMode err=3, mode=10", "getDisplayOutputMode display=0 value=-1"));
}

// A callback that never comes counts as a failure just as an error code does. mode starts at 0, so
// the -1 must have been written.
TEST(OutputOperationsTest, MissingActiveModeCallbackYieldsMinusOne) {
    ServiceHarness<> h(Platform::kTv);
    EXPECT_CALL(h.hal(), getActiveMode(0, _)).WillOnce(Return());
    int32_t mode = 0;
    h.service().getDisplayOutputMode(0, &mode);
    EXPECT_EQ(mode, -1);
}

// Each query fetches the list anew, which makes three HAL calls for three queries. getSupportModes
// appends to the list it is given and keeps the double 10; its type argument 9 appears in the log
// but filters nothing here.
TEST(OutputOperationsTest, ModeListKeepsOrderAndDuplicates) {
    ServiceHarness<> h(Platform::kDefault);
    const ::android::hardware::hidl_vec<uint32_t> modes{5, 10, 10};
    EXPECT_CALL(h.hal(), getSupportedModes(0, _)).Times(3).WillRepeatedly(InvokeArgument<1>(modes));

    bool supported = false;
    h.service().isSupportHdmiMode(0, 10, &supported);
    EXPECT_TRUE(supported);
    h.service().isSupportHdmiMode(0, 7, &supported);
    EXPECT_FALSE(supported);
    EXPECT_THAT(h.debugLines(),
                ElementsAre("getSupportedModes size=3", "getSupportedModes size=3"));
    h.clearLog();

    std::vector<int32_t> list{99};
    h.service().getSupportModes(0, 9, &list);
    EXPECT_THAT(list, ElementsAre(99, 5, 10, 10));
    EXPECT_THAT(h.debugLines(),
                ElementsAre("getSupportedModes size=3", "getSupportModes display=0 type=9"));
}

// The mode is compared as a full 32-bit value, unlike in setDisplayOutput, which uses the low
// byte. -1 has the same bits as 0xFFFFFFFF and matches; 0x0A is just the low byte of 0x10A and
// doesn't.
TEST(OutputOperationsTest, HdmiModeComparesAllThirtyTwoBits) {
    ServiceHarness<> h(Platform::kDefault);
    const ::android::hardware::hidl_vec<uint32_t> modes{0xFFFFFFFFu, 0x10Au};
    EXPECT_CALL(h.hal(), getSupportedModes(0, _)).WillRepeatedly(InvokeArgument<1>(modes));
    bool supported = false;
    h.service().isSupportHdmiMode(0, -1, &supported);
    EXPECT_TRUE(supported);
    h.service().isSupportHdmiMode(0, 0x0A, &supported);
    EXPECT_FALSE(supported);
    std::vector<int32_t> list;
    h.service().getSupportModes(0, 0, &list);
    EXPECT_THAT(list, ElementsAre(-1, 0x10A));
}

TEST(OutputOperationsTest, NativeModeAndUserSettingPassThrough) {
    ServiceHarness<> h(Platform::kTv);
    EXPECT_CALL(h.hal(), getHDMINativeMode(2)).WillOnce(Return(16));
    EXPECT_CALL(h.hal(), getHdmiUserSetting(2)).WillOnce(Return(-95));
    int32_t native = 0;
    int32_t user = 0;
    h.service().getHdmiNativeMode(2, &native);
    h.service().getHdmiUserSetting(2, &user);
    EXPECT_EQ(native, 16);
    EXPECT_EQ(user, -95);
    EXPECT_THAT(h.debugLines(),
                ElementsAre("getHdmiNativeMode value=16", "getHdmiUserSetting value=-95"));
}

// Having no HAL follows the non-TV route: the setters answer -1, yet the mode 7 and the fullscreen
// flag are stored and read back. That differs from TV, where a refused fullscreen call leaves the
// flag false. Reads with nothing kept answer 0, false, an empty list or -1.
TEST(OutputOperationsTest, WithoutHalGettersAnswerDefaultsAndSettersStoreButFail) {
    ServiceHarness<> h(Platform::kNoHal);
    int32_t value = 0;
    bool flag = true;
    std::vector<int32_t> list;

    h.service().getDisplayOutputType(0, &value);
    EXPECT_EQ(value, 0);
    h.service().isSupportHdmiMode(0, 0, &flag);
    EXPECT_FALSE(flag);
    h.service().getSupportModes(0, 0, &list);
    EXPECT_THAT(list, IsEmpty());
    h.service().getHdmiNativeMode(0, &value);
    EXPECT_EQ(value, -1);
    h.service().getHdmiUserSetting(0, &value);
    EXPECT_EQ(value, -1);

    h.service().setDisplayOutputMode(0, 7, &value);
    EXPECT_EQ(value, -1);
    h.service().getDisplayOutputMode(0, &value);
    EXPECT_EQ(value, 7);
    h.service().setHdmiFullscreen(0, true, &value);
    EXPECT_EQ(value, -1);
    h.service().getHdmiFullscreen(0, &flag);
    EXPECT_TRUE(flag);
}

using ::aidl::vendor::display::output::DisplayOutputManagerService;
using StrictHal = ::testing::StrictMock<MockDisplayConfig>;

// One operation on a strict HAL: exactly these calls in this order, and exactly these DEBUG lines.
struct HalCallCase {
    const char* name;
    Platform platform;
    // Runs inside an InSequence scope, so the order of the EXPECT_CALLs written here is the order
    // demanded of the service.
    std::function<void(StrictHal&)> expect;
    std::function<void(DisplayOutputManagerService&)> call;
    // Compared as a whole and in order, so an additional or missing line fails the case.
    std::vector<std::string> debug;
    friend void PrintTo(const HalCallCase& c, std::ostream* os) { *os << c.name; }
};

class OutputHalCallTest : public ::testing::TestWithParam<HalCallCase> {};

// Expectations join the sequence when they're created, so its scope may end before the service is
// called. The strict mock turns any HAL call that the case doesn't list into a failure.
TEST_P(OutputHalCallTest, MakesExactlyItsHalCallsAndLines) {
    const HalCallCase& c = GetParam();
    StrictHarness h(c.platform);
    {
        ::testing::InSequence order;
        c.expect(h.hal());
    }
    c.call(h.service());
    EXPECT_THAT(h.debugLines(), ::testing::ElementsAreArray(c.debug));
}

// Has bits set in each of its four bytes, so cutting the mode to its low byte, 0x78, would show.
// It's 305419896 in the decimal log lines.
constexpr int32_t kWideMode = 0x12345678;
const ::android::hardware::hidl_vec<uint32_t> kOneMode{5};

// The cases use display 4 throughout, so a display number that is dropped or replaced on the way
// to the HAL fails to match. Where an expect function is empty, the operation has to finish
// without any HAL call.
INSTANTIATE_TEST_SUITE_P(
        Operations, OutputHalCallTest,
        ::testing::Values(
                HalCallCase{"GetDisplayOutputAsksTypeThenMode",
                            Platform::kDefault,
                            [](StrictHal& hal) {
                                // Type first, then mode; the reverse order breaks the sequence
                                // even though the packed result would be the same.
                                EXPECT_CALL(hal, getDisplayPortType(4)).WillOnce(Return(kHdmi));
                                EXPECT_CALL(hal, getActiveMode(4, _))
                                        .WillOnce(InvokeArgument<1>(0, 10u));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t value = 0;
                                s.getDisplayOutput(4, &value);
                                EXPECT_EQ(value, 0x040A);
                            },
                            {"_getType type=DISPLAY_PORT_HDMI", "_getMode err=0, mode=10"}},
                HalCallCase{
                        "SetDisplayOutputAsksTypeThenSetsMode",
                        Platform::kTv,
                        [](StrictHal& hal) {
                            EXPECT_CALL(hal, getDisplayPortType(4)).WillOnce(Return(kHdmi));
                            // setDisplayOutput uses setActiveMode on TV as well as on kDefault;
                            // unlike setDisplayOutputMode, it has no platform split.
                            EXPECT_CALL(hal, setActiveMode(4, 10u)).WillOnce(Return(6));
                        },
                        [](DisplayOutputManagerService& s) {
                            int32_t ret = 0;
                            s.setDisplayOutput(4, 0x040A, &ret);
                            EXPECT_EQ(ret, 6);
                        },
                        {"_getType type=DISPLAY_PORT_HDMI", "_setMode display=4 mode=10 ret=6"}},
                HalCallCase{"SetDisplayOutputMismatchOnlyAsksType",
                            Platform::kDefault,
                            [](StrictHal& hal) {
                                // Type byte 8 stands against the reported 4, and the type query is
                                // the single permitted call, so an attempt to set the mode fails
                                // the case.
                                EXPECT_CALL(hal, getDisplayPortType(4)).WillOnce(Return(kHdmi));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t ret = 0;
                                s.setDisplayOutput(4, 0x080A, &ret);
                                EXPECT_EQ(ret, -1);
                            },
                            {"_getType type=DISPLAY_PORT_HDMI"}},
                HalCallCase{"GetDisplayOutputTypeAsksType",
                            Platform::kDefault,
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, getDisplayPortType(4))
                                        .WillOnce(Return(hal::DisplayPortType::DISPLAY_PORT_VGA));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t type = 0;
                                s.getDisplayOutputType(4, &type);
                                EXPECT_EQ(type, 8);
                            },
                            {"_getType type=DISPLAY_PORT_VGA"}},
                HalCallCase{"GetDisplayOutputModeOnTvAsksActiveMode",
                            Platform::kTv,
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, getActiveMode(4, _))
                                        .WillOnce(InvokeArgument<1>(0, 16u));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t mode = 0;
                                s.getDisplayOutputMode(4, &mode);
                                EXPECT_EQ(mode, 16);
                            },
                            {"_getMode err=0, mode=16", "getDisplayOutputMode display=4 value=16"}},
                HalCallCase{"GetDisplayOutputModeOffTvAsksNothing",
                            Platform::kDefault,
                            [](StrictHal&) {},
                            [](DisplayOutputManagerService& s) {
                                int32_t mode = -1;
                                s.getDisplayOutputMode(4, &mode);
                                EXPECT_EQ(mode, 0);
                            },
                            {"getDisplayOutputMode display=4 value=0"}},
                HalCallCase{"SetDisplayOutputModeOnTvSetsWholeMode",
                            Platform::kTv,
                            [](StrictHal& hal) {
                                // The whole 32-bit value reaches the HAL; nothing is packed or
                                // masked in this call.
                                EXPECT_CALL(hal, setActiveMode(4, static_cast<uint32_t>(kWideMode)))
                                        .WillOnce(Return(0));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t ret = -1;
                                s.setDisplayOutputMode(4, kWideMode, &ret);
                                EXPECT_EQ(ret, 0);
                            },
                            {"_setMode display=4 mode=305419896 ret=0",
                             "setDisplayOutputMode display=4 value=305419896 ret=0"}},
                HalCallCase{
                        "SetDisplayOutputModeOffTvSendsCommandZero",
                        Platform::kDefault,
                        [](StrictHal& hal) {
                            EXPECT_CALL(hal, setDisplayArgs(4, 0, kWideMode, 0)).WillOnce(Return(0));
                        },
                        [](DisplayOutputManagerService& s) {
                            int32_t ret = -1;
                            s.setDisplayOutputMode(4, kWideMode, &ret);
                            EXPECT_EQ(ret, 0);
                        },
                        {"setDisplayOutputMode display=4 value=305419896 ret=0"}},
                HalCallCase{"IsSupportHdmiModeAsksModesOnce",
                            Platform::kTv,
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, getSupportedModes(4, _))
                                        .WillOnce(InvokeArgument<1>(kOneMode));
                            },
                            [](DisplayOutputManagerService& s) {
                                bool supported = false;
                                s.isSupportHdmiMode(4, 5, &supported);
                                EXPECT_TRUE(supported);
                            },
                            {"getSupportedModes size=1"}},
                HalCallCase{"GetSupportModesAsksModesOnce",
                            Platform::kDefault,
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, getSupportedModes(4, _))
                                        .WillOnce(InvokeArgument<1>(kOneMode));
                            },
                            [](DisplayOutputManagerService& s) {
                                std::vector<int32_t> modes;
                                s.getSupportModes(4, 9, &modes);
                                EXPECT_THAT(modes, ElementsAre(5));
                            },
                            {"getSupportedModes size=1", "getSupportModes display=4 type=9"}},
                HalCallCase{"GetHdmiFullscreenOnTvAsksNothing",
                            Platform::kTv,
                            [](StrictHal&) {},
                            [](DisplayOutputManagerService& s) {
                                bool on = true;
                                s.getHdmiFullscreen(4, &on);
                                EXPECT_FALSE(on);
                            },
                            {"getHdmiFullscreen display=4 value=0"}},
                HalCallCase{"GetHdmiFullscreenOffTvAsksNothing",
                            Platform::kDefault,
                            [](StrictHal&) {},
                            [](DisplayOutputManagerService& s) {
                                bool on = true;
                                s.getHdmiFullscreen(4, &on);
                                EXPECT_FALSE(on);
                            },
                            {"getHdmiFullscreen display=4 value=0"}},
                HalCallCase{"SetHdmiFullscreenOnTvAsksNothing",
                            Platform::kTv,
                            [](StrictHal&) {},
                            [](DisplayOutputManagerService& s) {
                                int32_t ret = 0;
                                s.setHdmiFullscreen(4, true, &ret);
                                EXPECT_EQ(ret, -1);
                            },
                            {"setHdmiFullscreen display=4 value=1 ret=-1"}},
                HalCallCase{"SetHdmiFullscreenOffTvSendsCommandSix",
                            Platform::kDefault,
                            [](StrictHal& hal) {
                                // Switching off sends 0 as the last argument even though the flag
                                // is already off, so the service doesn't skip a repeated state.
                                EXPECT_CALL(hal, setDisplayArgs(4, 6, 0, 0)).WillOnce(Return(0));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t ret = -1;
                                s.setHdmiFullscreen(4, false, &ret);
                                EXPECT_EQ(ret, 0);
                            },
                            {"setHdmiFullscreen display=4 value=0 ret=0"}},
                HalCallCase{"GetHdmiNativeModeAsksHal",
                            Platform::kDefault,
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, getHDMINativeMode(4)).WillOnce(Return(16));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t mode = 0;
                                s.getHdmiNativeMode(4, &mode);
                                EXPECT_EQ(mode, 16);
                            },
                            {"getHdmiNativeMode value=16"}},
                HalCallCase{"GetHdmiUserSettingAsksHal",
                            Platform::kTv,
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, getHdmiUserSetting(4)).WillOnce(Return(3));
                            },
                            [](DisplayOutputManagerService& s) {
                                int32_t value = 0;
                                s.getHdmiUserSetting(4, &value);
                                EXPECT_EQ(value, 3);
                            },
                            {"getHdmiUserSetting value=3"}}),
        [](const auto& info) { return std::string(info.param.name); });

// On TV the mode calls also pass through the inner _getMode and _setMode steps, so this run covers
// their lines as well as those of the operations.
TEST(OutputOperationsTest, DebugOffWritesNoDebugLines) {
    ServiceHarness<> h(Platform::kTv, Debug::kOff);
    const ::android::hardware::hidl_vec<uint32_t> modes{5};
    // Without these defaults the nice mock would leave the callbacks uncalled, and the code that
    // handles and logs a delivered list or mode wouldn't run.
    ON_CALL(h.hal(), getSupportedModes(_, _)).WillByDefault(InvokeArgument<1>(modes));
    ON_CALL(h.hal(), getActiveMode(_, _)).WillByDefault(InvokeArgument<1>(0, 5u));
    int32_t value = 0;
    bool flag = false;
    std::vector<int32_t> list;
    h.service().getDisplayOutput(0, &value);
    // The unset getDisplayPortType answers 0, which equals the type byte of 0x0005, so the call
    // gets past the type comparison and reaches the mode step.
    h.service().setDisplayOutput(0, 0x0005, &value);
    h.service().getDisplayOutputType(0, &value);
    h.service().getDisplayOutputMode(0, &value);
    h.service().setDisplayOutputMode(0, 5, &value);
    h.service().isSupportHdmiMode(0, 5, &flag);
    h.service().getSupportModes(0, 0, &list);
    h.service().getHdmiFullscreen(0, &flag);
    h.service().setHdmiFullscreen(0, true, &value);
    h.service().getHdmiNativeMode(0, &value);
    h.service().getHdmiUserSetting(0, &value);
    EXPECT_THAT(h.debugLines(), IsEmpty());
}

}  // namespace
}  // namespace servicetest
