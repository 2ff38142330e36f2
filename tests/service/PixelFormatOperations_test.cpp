/*
 * Drives the service's pixel format and dataspace calls against a mocked HAL and checks that
 * integers cross in both directions unchanged. The parameterised tests set expectations on the
 * mock first, then call the service, then compare the out parameters and the debug log. That order
 * matters, because gMock requires expectations to be set before the mocked method runs. The log is
 * compared as a whole list, so a missing, extra or reordered line fails the test. Further tests
 * cover a getter that answers without the HAL, the fallback values when there is no HAL, and a
 * silent log with debug off.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "ServiceHarness.h"

namespace servicetest {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Return;

// One halValue feeds both getters, so each row gives the two names for the same number: 3 reads as
// YUV444_8bit for the format and SDR for the dataspace.
struct GetterCase {
    const char* name;
    Platform platform;
    int32_t halValue;
    const char* pixelFormatLine;
    const char* dataspaceLine;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case name instead
    // of the raw bytes of the struct.
    friend void PrintTo(const GetterCase& c, std::ostream* os) { *os << c.name; }
};

class ColourFormatGetterTest : public ::testing::TestWithParam<GetterCase> {};

// Unnamed values pass through unchanged and show in hex; the answer does not depend on the platform.
TEST_P(ColourFormatGetterTest, PassesHalValueThroughAndNamesIt) {
    const GetterCase& c = GetParam();
    StrictHarness h(c.platform);
    // Matches display 1 only and allows exactly one call. The cast lets values with no enumerator,
    // such as 7 or -2, travel through the mock.
    EXPECT_CALL(h.hal(), getPixelFormat(1))
            .WillOnce(Return(static_cast<hal::PixelFormat>(c.halValue)));
    EXPECT_CALL(h.hal(), getDataspaceMode(1))
            .WillOnce(Return(static_cast<hal::Dataspace>(c.halValue)));

    // No case uses 0 as its HAL value, so a getter that left its out parameter untouched would
    // fail the comparison below.
    int32_t format = 0;
    int32_t dataspace = 0;
    h.service().getDisplayOutputPixelFormat(1, &format);
    h.service().getDisplayOutputDataspaceMode(1, &dataspace);
    EXPECT_EQ(format, c.halValue);
    EXPECT_EQ(dataspace, c.halValue);
    EXPECT_THAT(h.debugLines(), ElementsAre(c.pixelFormatLine, c.dataspaceLine));
}

// The names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores. Value 5 still has a name while 7 falls back to hex. Hex shows the 32-bit pattern,
// so -2 appears as 0xfffffffe rather than with a minus sign.
INSTANTIATE_TEST_SUITE_P(
        Values, ColourFormatGetterTest,
        ::testing::Values(GetterCase{"NamedOnTv", Platform::kTv, 3,
                                     "getDisplayOutputPixelFormat type=PIXEL_FORMAT_YUV444_8bit",
                                     "getDisplayOutputDataspaceMode type=DATASPACE_MODE_SDR"},
                          GetterCase{"NamedOnDefault", Platform::kDefault, 1,
                                     "getDisplayOutputPixelFormat type=PIXEL_FORMAT_YUV422_12bit",
                                     "getDisplayOutputDataspaceMode type=DATASPACE_MODE_HDR"},
                          GetterCase{"LastNamed", Platform::kDefault, 5,
                                     "getDisplayOutputPixelFormat type=PIXEL_FORMAT_NUM",
                                     "getDisplayOutputDataspaceMode type=DATASPACE_MODE_NUM"},
                          GetterCase{"UnnamedInHex", Platform::kDefault, 7,
                                     "getDisplayOutputPixelFormat type=0x7",
                                     "getDisplayOutputDataspaceMode type=0x7"},
                          GetterCase{"NegativeInHex", Platform::kTv, -2,
                                     "getDisplayOutputPixelFormat type=0xfffffffe",
                                     "getDisplayOutputDataspaceMode type=0xfffffffe"}),
        [](const auto& info) { return std::string(info.param.name); });

// Both setters receive the same display and value, and both mocked HAL calls return halResult.
struct SetterCase {
    const char* name;
    Platform platform;
    int32_t display;
    int32_t value;
    int32_t halResult;
    friend void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }
};

class ColourFormatSetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(ColourFormatSetterTest, PassesValueAndResultThroughUnchecked) {
    const SetterCase& c = GetParam();
    StrictHarness h(c.platform);
    // The arguments are matched exactly, so a service that clamped or rejected a value would miss
    // this expectation.
    EXPECT_CALL(h.hal(), setPixelFormat(c.display, static_cast<hal::PixelFormat>(c.value)))
            .WillOnce(Return(c.halResult));
    EXPECT_CALL(h.hal(), setDataspaceMode(c.display, static_cast<hal::Dataspace>(c.value)))
            .WillOnce(Return(c.halResult));

    int32_t formatRet = 0;
    int32_t dataspaceRet = 0;
    h.service().setDisplayOutputPixelFormat(c.display, c.value, &formatRet);
    h.service().setDisplayOutputDataspaceMode(c.display, c.value, &dataspaceRet);
    EXPECT_EQ(formatRet, c.halResult);
    EXPECT_EQ(dataspaceRet, c.halResult);

    // Setters log the value in decimal, unlike the hex fallback of the getters. The OutOfRange
    // case expects "display=0 value=9 ret=-22".
    const std::string args = "display=" + std::to_string(c.display) +
                             " value=" + std::to_string(c.value) +
                             " ret=" + std::to_string(c.halResult);
    EXPECT_THAT(h.debugLines(), ElementsAre("setDisplayOutputPixelFormat " + args,
                                            "setDisplayOutputDataspaceMode " + args));
}

// Values 9 and -1 must still reach the HAL, and the positive result 7 must come back as it is, not
// folded into a generic error code.
INSTANTIATE_TEST_SUITE_P(Values, ColourFormatSetterTest,
                         ::testing::Values(SetterCase{"InRange", Platform::kTv, 0, 2, 0},
                                           SetterCase{"OutOfRange", Platform::kDefault, 0, 9, -22},
                                           SetterCase{"Negative", Platform::kDefault, 3, -1, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

class CurDataspaceTest : public ::testing::TestWithParam<Platform> {};

TEST_P(CurDataspaceTest, AnswersZeroWithoutReachingHal) {
    // A strict mock fails on any HAL call at all.
    StrictHarness h(GetParam());
    for (int32_t display : {0, 1, -1}) {
        // Reset to -1 on every pass, so the 0 checked below must have been written by that very
        // call.
        int32_t value = -1;
        ASSERT_TRUE(h.service().getDisplayOutputCurDataspaceMode(display, &value).isOk());
        EXPECT_EQ(value, 0);
    }
    EXPECT_THAT(h.debugLines(),
                ElementsAre("getDisplayOutputCurDataspaceMode not support display=0",
                            "getDisplayOutputCurDataspaceMode not support display=1",
                            "getDisplayOutputCurDataspaceMode not support display=-1"));
}

// Running with and without a HAL shows that the fixed answer is the same on all three platforms
// listed.
INSTANTIATE_TEST_SUITE_P(Platforms, CurDataspaceTest,
                         ::testing::Values(Platform::kTv, Platform::kDefault, Platform::kNoHal),
                         [](const auto& info) { return std::string(platformName(info.param)); });

TEST(PixelFormatOperationsTest, WithoutHalGettersReadAutoAndSettersFail) {
    ServiceHarness<> h(Platform::kNoHal);
    // Starts at -5 so that the first getter has to write the 0. The first setter then has to
    // replace that 0 with -1.
    int32_t value = -5;
    h.service().getDisplayOutputPixelFormat(0, &value);
    EXPECT_EQ(value, 0);
    h.service().getDisplayOutputDataspaceMode(0, &value);
    EXPECT_EQ(value, 0);
    h.service().setDisplayOutputPixelFormat(0, 1, &value);
    EXPECT_EQ(value, -1);
    h.service().setDisplayOutputDataspaceMode(0, 1, &value);
    EXPECT_EQ(value, -1);
    // The fallback 0 is still turned into a name, giving the AUTO entries, and the failed setters
    // log their -1 like any other result.
    EXPECT_THAT(h.debugLines(),
                ElementsAre("getDisplayOutputPixelFormat type=PIXEL_FORMAT_AUTO",
                            "getDisplayOutputDataspaceMode type=DATASPACE_MODE_AUTO",
                            "setDisplayOutputPixelFormat display=0 value=1 ret=-1",
                            "setDisplayOutputDataspaceMode display=0 value=1 ret=-1"));
}

// Calls all five methods once and checks only the log, not the values they return.
TEST(PixelFormatOperationsTest, DebugOffWritesNoDebugLines) {
    ServiceHarness<> h(Platform::kDefault, Debug::kOff);
    int32_t value = 0;
    h.service().getDisplayOutputPixelFormat(0, &value);
    h.service().setDisplayOutputPixelFormat(0, 1, &value);
    h.service().getDisplayOutputCurDataspaceMode(0, &value);
    h.service().getDisplayOutputDataspaceMode(0, &value);
    h.service().setDisplayOutputDataspaceMode(0, 1, &value);
    EXPECT_THAT(h.debugLines(), IsEmpty());
}

}  // namespace
}  // namespace servicetest
