/*
 * Checks the 3D mode, margin and offset calls of the service on three setups: TV, non-TV and no
 * HAL. Each test builds a harness, sets expectations on the mock HAL, calls the service, then
 * compares the out value and, in many cases, the exact list of debug lines. On TV the calls go to
 * dedicated HAL methods and the answers come from the HAL. Elsewhere the setters send
 * setDisplayArgs with command 4 or 5, and the getters answer from values the service keeps itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ServiceHarness.h"

namespace servicetest {
namespace {

using ::testing::_;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::InvokeArgument;
using ::testing::IsEmpty;
using ::testing::Return;

// Matches a record when all four fields agree, so a swapped pair fails: marginIs(90, 90, 95, 95)
// rejects a record holding 90, 95, 90, 95.
auto marginIs(int32_t m0, int32_t m1, int32_t m2, int32_t m3) {
    return AllOf(Field(&hal::ScreenMargin::margin0, m0), Field(&hal::ScreenMargin::margin1, m1),
                 Field(&hal::ScreenMargin::margin2, m2), Field(&hal::ScreenMargin::margin3, m3));
}

// The text becomes part of the test name, where gtest accepts letters, digits and underscores.
std::string platformParamName(const ::testing::TestParamInfo<Platform>& info) {
    return platformName(info.param);
}

struct Support3DCase {
    const char* name;
    Platform platform;
    // Unused when platform is kNoHal, since there is no mock to answer with it.
    bool halSupports;
    int32_t expected;
    friend void PrintTo(const Support3DCase& c, std::ostream* os) { *os << c.name; }
};

class Support3DTest : public ::testing::TestWithParam<Support3DCase> {};

TEST_P(Support3DTest, AnswersOneOrZero) {
    const Support3DCase& c = GetParam();
    StrictHarness h(c.platform);
    // Without a HAL the harness holds no mock, so hal() must not be called.
    if (c.platform != Platform::kNoHal) {
        EXPECT_CALL(h.hal(), supported3D(4)).WillOnce(Return(c.halSupports));
    }
    // Starts at a value that is neither answer, so a call that leaves it untouched fails the
    // check.
    int32_t value = -1;
    h.service().getDisplaySupport3DMode(4, &value);
    EXPECT_EQ(value, c.expected);
    EXPECT_THAT(h.debugLines(),
                ElementsAre("getDisplaySupport3DMode support=" + std::to_string(c.expected)));
}

// The NoHal row carries true for the HAL answer and still expects 0, because the service has
// nobody to ask.
INSTANTIATE_TEST_SUITE_P(Values, Support3DTest,
                         ::testing::Values(Support3DCase{"TvSupported", Platform::kTv, true, 1},
                                           Support3DCase{"DefaultUnsupported", Platform::kDefault,
                                                         false, 0},
                                           Support3DCase{"NoHal", Platform::kNoHal, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class ThreeDPlatformTest : public ::testing::TestWithParam<Platform> {
  protected:
    bool tv() const { return GetParam() == Platform::kTv; }
};

// The third argument, 5, reaches neither HAL call: the TV path sends the mode alone and the other
// path sends 0 in the last place. It shows up in the debug line as "1,5".
TEST_P(ThreeDPlatformTest, SetDisplay3DModeUsesLayerModeOnTvElseCommandFour) {
    StrictHarness h(GetParam());
    if (tv()) {
        // The mocked error code must come back unchanged as the result of the service call.
        EXPECT_CALL(h.hal(), set3DLayerMode(0, static_cast<hal::LayerMode>(1))).WillOnce(Return(-95));
        EXPECT_CALL(h.hal(), setDisplayArgs(_, _, _, _)).Times(0);
        EXPECT_CALL(h.hal(), get3DLayerMode(2)).WillOnce(Return(3));
    } else {
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 4, 1, 0)).WillOnce(Return(-95));
        EXPECT_CALL(h.hal(), set3DLayerMode(_, _)).Times(0);
        EXPECT_CALL(h.hal(), get3DLayerMode(_)).Times(0);
    }
    int32_t ret = 0;
    h.service().setDisplay3DMode(0, 1, 5, &ret);
    EXPECT_EQ(ret, -95);

    // Display 2 was never set. On TV the HAL is asked and says 3; elsewhere the answer is the 1
    // given for display 0, which shows that the mode is not kept per display and is kept even
    // though the HAL returned -95.
    int32_t mode = -1;
    h.service().getDisplay3DMode(2, &mode);
    EXPECT_EQ(mode, tv() ? 3 : 1);
    EXPECT_THAT(h.debugLines(), ElementsAre("setDisplay3DMode display=0 value=1,5 ret=-95",
                                            tv() ? "getDisplay3DMode display=2 value=3"
                                                 : "getDisplay3DMode display=2 value=1"));
}

// No range check or clamping is expected: -7 arrives at the HAL as it was given, cast to the enum
// on TV and as a plain integer elsewhere.
TEST_P(ThreeDPlatformTest, OutOfRange3DModePassesThrough) {
    StrictHarness h(GetParam());
    if (tv()) {
        EXPECT_CALL(h.hal(), set3DLayerMode(0, static_cast<hal::LayerMode>(-7))).WillOnce(Return(0));
    } else {
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 4, -7, 0)).WillOnce(Return(0));
    }
    int32_t ret = -1;
    h.service().setDisplay3DMode(0, -7, 0, &ret);
    EXPECT_EQ(ret, 0);
}

// The pair is spread over four fields on TV, 90 into margin0 and margin1 and 95 into margin2 and
// margin3. Elsewhere it travels as one word with the first value in the upper half: 90 << 16 is
// 0x005A0000, and with 95 (0x5F) it becomes 0x005A005F.
TEST_P(ThreeDPlatformTest, SetDisplayMarginSendsRecordOnTvElseCommandFive) {
    StrictHarness h(GetParam());
    if (tv()) {
        EXPECT_CALL(h.hal(), setScreenMargin(0, marginIs(90, 90, 95, 95))).WillOnce(Return(-22));
        EXPECT_CALL(h.hal(), setDisplayArgs(_, _, _, _)).Times(0);
    } else {
        EXPECT_CALL(h.hal(), setDisplayArgs(0, 5, 0, (90 << 16) | 95)).WillOnce(Return(-22));
        EXPECT_CALL(h.hal(), setScreenMargin(_, _)).Times(0);
    }
    int32_t ret = 0;
    h.service().setDisplayMargin(0, 90, 95, &ret);
    EXPECT_EQ(ret, -22);
    EXPECT_THAT(h.debugLines(), ElementsAre("setDisplayMargin display=0 value=90,95 ret=-22"));
}

// The length of the answer depends on the platform: four entries on TV, two elsewhere. Callers
// can't assume four.
TEST_P(ThreeDPlatformTest, GetDisplayMarginAsksHalOnTvElseAnswersKeptPair) {
    StrictHarness h(GetParam());
    if (tv()) {
        // InvokeArgument<1> calls the callback passed as the second argument, which is how the HAL
        // hands over the record.
        EXPECT_CALL(h.hal(), getScreenMargin(0, _))
                .WillOnce(InvokeArgument<1>(hal::ScreenMargin{90, 90, 95, 95}));
    } else {
        EXPECT_CALL(h.hal(), getScreenMargin(_, _)).Times(0);
    }
    std::vector<int32_t> margin;
    h.service().getDisplayMargin(0, &margin);
    if (tv()) {
        EXPECT_THAT(margin, ElementsAre(90, 90, 95, 95));
        // The TV path logs twice, first from the callback with the received record, then for the
        // finished call.
        EXPECT_THAT(h.debugLines(), ElementsAre("getDisplayMargin:90,90,95,95",
                                                "getDisplayMargin display=0 value=90,90,95,95"));
    } else {
        // Nothing was set before, so this is the starting pair of 100 and 100.
        EXPECT_THAT(margin, ElementsAre(100, 100));
        EXPECT_THAT(h.debugLines(), ElementsAre("getDisplayMargin display=0 value=100,100,0,0"));
    }
}

// The service does not clear the caller's list, so a 7 already in it stays in front of the
// margins. A caller that reuses a list must empty it first.
TEST_P(ThreeDPlatformTest, GetDisplayMarginAppendsToWhatTheListHolds) {
    ServiceHarness<> h(GetParam(), Debug::kOff);
    // ON_CALL sets behaviour without demanding a call, so the same line serves the non-TV run,
    // where the HAL is not asked.
    ON_CALL(h.hal(), getScreenMargin(0, _))
            .WillByDefault(InvokeArgument<1>(hal::ScreenMargin{90, 90, 95, 95}));
    std::vector<int32_t> margin{7};
    h.service().getDisplayMargin(0, &margin);
    if (tv()) {
        EXPECT_THAT(margin, ElementsAre(7, 90, 90, 95, 95));
    } else {
        EXPECT_THAT(margin, ElementsAre(7, 100, 100));
    }
}

// kNoHal stays out of this list because the tests above call hal() unconditionally on one branch
// or the other.
INSTANTIATE_TEST_SUITE_P(Platforms, ThreeDPlatformTest,
                         ::testing::Values(Platform::kTv, Platform::kDefault), platformParamName);

class OffsetTest : public ::testing::TestWithParam<Platform> {};

// With a strict mock and no expectations, a HAL call from one of these operations would fail the
// test. The setters report 0 although they do nothing but log, and the getter leaves the list
// empty.
TEST_P(OffsetTest, UnsupportedOffsetsAnswerFixedOutcomesWithoutHal) {
    StrictHarness h(GetParam());
    int32_t ret = -1;
    h.service().setDisplay3DLayerOffset(1, 8, &ret);
    EXPECT_EQ(ret, 0);
    // Reset so that the 0 from the previous call can't pass for this one.
    ret = -1;
    h.service().setDisplayOffset(1, 3, 4, &ret);
    EXPECT_EQ(ret, 0);
    std::vector<int32_t> offset;
    h.service().getDisplayOffset(1, &offset);
    EXPECT_THAT(offset, IsEmpty());
    EXPECT_THAT(h.debugLines(), ElementsAre("setDisplay3DLayerOffset not support display=1 value=8",
                                            "setDisplayOffset not support display=1 value=3,4",
                                            "getDisplayOffset not support display=1"));
}

INSTANTIATE_TEST_SUITE_P(Platforms, OffsetTest,
                         ::testing::Values(Platform::kTv, Platform::kDefault, Platform::kNoHal),
                         platformParamName);

struct MarginWordCase {
    const char* name;
    int32_t first;
    int32_t second;
    // The single integer expected as the last argument of setDisplayArgs.
    int32_t word;
    friend void PrintTo(const MarginWordCase& c, std::ostream* os) { *os << c.name; }
};

class MarginWordTest : public ::testing::TestWithParam<MarginWordCase> {};

// Values are packed without masking to 16 bits, while the service keeps the original pair. Reading
// it back therefore returns the two inputs even where the packed word has lost them, and even
// though the HAL answered -22.
TEST_P(MarginWordTest, PacksUnmaskedAndKeepsValuesWhenHalFails) {
    const MarginWordCase& c = GetParam();
    StrictHarness h(Platform::kDefault);
    EXPECT_CALL(h.hal(), setDisplayArgs(0, 5, 0, c.word)).WillOnce(Return(-22));
    int32_t ret = 0;
    h.service().setDisplayMargin(0, c.first, c.second, &ret);
    EXPECT_EQ(ret, -22);

    // Display 1 was never set, yet it returns the same pair: the kept margin is shared between
    // displays.
    for (int32_t display : {0, 1}) {
        std::vector<int32_t> margin;
        h.service().getDisplayMargin(display, &margin);
        EXPECT_THAT(margin, ElementsAre(c.first, c.second));
    }
}

// Worked words: 1 and 2 give 65536 + 2 = 65538. A second value of -1 has all bits set, so the OR
// yields -1 whatever the first is. With 1 and 0x30002, the first value's bit 16 is already set in
// the second, leaving 0x30002. A first value of -1 fills the upper half with ones.
INSTANTIATE_TEST_SUITE_P(
        Values, MarginWordTest,
        ::testing::Values(MarginWordCase{"NinetyNinetyFive", 90, 95, 0x005A005F},
                          MarginWordCase{"OneTwo", 1, 2, 65538},
                          MarginWordCase{"NegativeSecondFillsUpperHalf", 90, -1, -1},
                          MarginWordCase{"SecondAboveSixteenBits", 1, 0x30002, 0x30002},
                          MarginWordCase{"NegativeFirst", -1, 2, static_cast<int32_t>(0xFFFF0002u)}),
        [](const auto& info) { return std::string(info.param.name); });

// The strict mock also proves that neither getter turns to the HAL off TV.
TEST(ThreeDMarginOperationsTest, NonTvStartsWithDefaultMarginAnd3DMode) {
    StrictHarness h(Platform::kDefault);
    std::vector<int32_t> margin;
    h.service().getDisplayMargin(0, &margin);
    EXPECT_THAT(margin, ElementsAre(100, 100));
    int32_t mode = -1;
    h.service().getDisplay3DMode(0, &mode);
    EXPECT_EQ(mode, 0);
    // Two entries only: the line shows 0 for the third and fourth.
    EXPECT_THAT(h.debugLines(), ElementsAre("getDisplayMargin display=0 value=100,100,0,0",
                                            "getDisplay3DMode display=0 value=0"));
}

// The list ends with five entries, 7 and the four margins, but the closing debug line prints the
// first four of the list, so it shows the old 7 and drops the last margin.
TEST(ThreeDMarginOperationsTest, TvMarginComesFromHalCallback) {
    StrictHarness h(Platform::kTv);
    EXPECT_CALL(h.hal(), getScreenMargin(3, _))
            .WillOnce(InvokeArgument<1>(hal::ScreenMargin{1, 2, 3, 4}));
    std::vector<int32_t> margin{7};
    h.service().getDisplayMargin(3, &margin);
    EXPECT_THAT(margin, ElementsAre(7, 1, 2, 3, 4));
    EXPECT_THAT(h.debugLines(), ElementsAre("getDisplayMargin:1,2,3,4",
                                            "getDisplayMargin display=3 value=7,1,2,3"));
}

// Return() ends the mocked call without running the callback. Four zeros are still added to the
// list, and the callback's own debug line is absent.
TEST(ThreeDMarginOperationsTest, TvMarginWithoutCallbackIsFourZeros) {
    StrictHarness h(Platform::kTv);
    EXPECT_CALL(h.hal(), getScreenMargin(0, _)).WillOnce(Return());
    std::vector<int32_t> margin;
    h.service().getDisplayMargin(0, &margin);
    EXPECT_THAT(margin, ElementsAre(0, 0, 0, 0));
    EXPECT_THAT(h.debugLines(), ElementsAre("getDisplayMargin display=0 value=0,0,0,0"));
}

// The HAL answers with values other than those just set, 100 instead of 1 and 2, and mode 0
// instead of 2. Getting the HAL's values back shows that the TV path does not answer from a stored
// copy.
TEST(ThreeDMarginOperationsTest, TvKeepsNoMarginOr3DModeOfItsOwn) {
    StrictHarness h(Platform::kTv);
    EXPECT_CALL(h.hal(), setScreenMargin(0, marginIs(1, 1, 2, 2))).WillOnce(Return(0));
    EXPECT_CALL(h.hal(), set3DLayerMode(0, static_cast<hal::LayerMode>(2))).WillOnce(Return(0));
    EXPECT_CALL(h.hal(), getScreenMargin(0, _))
            .WillOnce(InvokeArgument<1>(hal::ScreenMargin{100, 100, 100, 100}));
    EXPECT_CALL(h.hal(), get3DLayerMode(0)).WillOnce(Return(0));
    int32_t ret = 0;
    h.service().setDisplayMargin(0, 1, 2, &ret);
    h.service().setDisplay3DMode(0, 2, 0, &ret);
    std::vector<int32_t> margin;
    h.service().getDisplayMargin(0, &margin);
    EXPECT_THAT(margin, ElementsAre(100, 100, 100, 100));
    int32_t mode = -1;
    h.service().getDisplay3DMode(0, &mode);
    EXPECT_EQ(mode, 0);
}

// The setters return -1 with no HAL present, but the getters then return the new values, so a
// failed result does not mean the old value was kept.
TEST(ThreeDMarginOperationsTest, WithoutHalSettersStoreAndFail) {
    ServiceHarness<> h(Platform::kNoHal);
    int32_t ret = 0;
    h.service().setDisplay3DMode(0, 1, 0, &ret);
    EXPECT_EQ(ret, -1);
    h.service().setDisplayMargin(0, 80, 85, &ret);
    EXPECT_EQ(ret, -1);
    int32_t mode = 0;
    h.service().getDisplay3DMode(0, &mode);
    EXPECT_EQ(mode, 1);
    std::vector<int32_t> margin;
    h.service().getDisplayMargin(0, &margin);
    EXPECT_THAT(margin, ElementsAre(80, 85));
    EXPECT_THAT(h.debugLines(), ElementsAre("setDisplay3DMode display=0 value=1,0 ret=-1",
                                            "setDisplayMargin display=0 value=80,85 ret=-1",
                                            "getDisplay3DMode display=0 value=1",
                                            "getDisplayMargin display=0 value=80,85,0,0"));
}

// Runs on TV with a working margin callback, so the extra line that the callback can write is
// covered too. The default NiceMock lets the other HAL calls pass without expectations.
TEST(ThreeDMarginOperationsTest, DebugOffWritesNoDebugLines) {
    ServiceHarness<> h(Platform::kTv, Debug::kOff);
    ON_CALL(h.hal(), getScreenMargin(_, _))
            .WillByDefault(InvokeArgument<1>(hal::ScreenMargin{1, 2, 3, 4}));
    int32_t value = 0;
    std::vector<int32_t> list;
    h.service().getDisplaySupport3DMode(0, &value);
    h.service().getDisplay3DMode(0, &value);
    h.service().setDisplay3DMode(0, 1, 0, &value);
    h.service().setDisplay3DLayerOffset(0, 1, &value);
    h.service().getDisplayMargin(0, &list);
    h.service().getDisplayOffset(0, &list);
    h.service().setDisplayMargin(0, 1, 2, &value);
    h.service().setDisplayOffset(0, 1, 2, &value);
    EXPECT_THAT(h.debugLines(), IsEmpty());
}

}  // namespace
}  // namespace servicetest
