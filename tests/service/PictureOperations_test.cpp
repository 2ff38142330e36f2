/*
 * Checks how the picture settings of the display output service travel from a setter to the HAL,
 * into persisted properties and back out through the getters. The first group starts a service on
 * a mock HAL, sets the expected HAL calls, runs the operations and then compares result codes,
 * properties and debug lines. The table-driven suites after it build a strict mock for each case,
 * so a HAL call without an expectation fails the test. The last tests take away access to the
 * property store or the HAL client. Expectations have to be set before the operation that they
 * describe runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "MockDisplayConfig.h"
#include "ServiceFixture.h"
#include "ServiceHarness.h"

namespace servicetest {
namespace {

using hal::EnhanceItem;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::InvokeWithoutArgs;
using ::testing::IsEmpty;
using ::testing::Return;

// Indexed by the item number passed to setEnhanceComponent, so the order matters: index 1 is the
// bright key, 2 contrast and 6 saturation. Tests look up kEnhanceKeys[type] and loop over types 0
// to 6, so a new entry goes at the position of its item number.
const char* const kEnhanceKeys[] = {
        "persist.vendor.display.enhance_mode",       "persist.vendor.display.enhance_bright",
        "persist.vendor.display.enhance_contrast",   "persist.vendor.display.enhance_denoise",
        "persist.vendor.display.enhance_detail",     "persist.vendor.display.enhance_edge",
        "persist.vendor.display.enhance_saturation",
};

// A running service with debug logging on, its restore done and the logs cleared, so each test
// sees only the calls and lines of the operations it makes.
class PictureOperationsTest : public ServiceFixture {
  protected:
    // Has to be called first in each test, because mService is null until then. Without an
    // argument the characteristics property is left alone, which gives the default platform; "tv"
    // selects the TV behaviour.
    void start(const char* characteristics = nullptr) {
        if (characteristics != nullptr) {
            // Set before the service is created, so that it is already in place when the service
            // starts up.
            setProperty("ro.build.characteristics", characteristics);
        }
        // Starting the service makes restore calls to the HAL. The next statement drops any
        // expectations left on the mock, so a test's own expectations begin from nothing.
        mService = startService();
        ::testing::Mock::VerifyAndClearExpectations(&*mHal);
        ASSERT_TRUE(mService->debug(true).isOk());
        // Comes last, so that lines logged by the restore or by turning on debug output cannot end
        // up in a test's exact debugLines() comparison.
        clearLogs();
    }

    // Shared path for the enhancement tests: checks that the binder call itself succeeded and
    // returns the service's result code. It uses EXPECT_TRUE because gtest's ASSERT macros work
    // only in functions that return void.
    int32_t setEnhance(int32_t display, int32_t type, int32_t value) {
        // A value that no test expects, so a setter that never writes its out parameter shows up
        // as a mismatch. The -7 used in the tests below does the same job.
        int32_t result = 12345;
        EXPECT_TRUE(mService->setEnhanceComponent(display, type, value, &result).isOk());
        return result;
    }

    // Declared before mService and therefore destroyed after it, so the mock outlives the
    // fixture's reference to the service.
    ScopedMockDisplayConfig<> mHal;
    std::shared_ptr<DisplayOutputManagerService> mService;
};

// With reading mode on, the value sent fits 130 * temperature / 100 + 70 in integer arithmetic,
// and with it off 2 * temperature. For the default temperature 25 that is 3250 / 100 = 32, plus 70
// = 102, and 2 * 25 = 50.
TEST_F(PictureOperationsTest, ReadingModeSendsCommandValueWithDefaultTemperature) {
    start();
    EXPECT_CALL(*mHal, setDisplayArgs(0, 3, 8, 102)).WillOnce(Return(0));
    EXPECT_CALL(*mHal, setDisplayArgs(0, 3, 8, 50)).WillOnce(Return(0));

    int32_t result = -7;
    // The property holds "1" or "0", not "true" or "false", and the debug line prints the flag the
    // same way.
    ASSERT_TRUE(mService->setReadingMode(0, true, &result).isOk());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(property("persist.vendor.display.reading_mode"), "1");
    ASSERT_TRUE(mService->setReadingMode(0, false, &result).isOk());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(property("persist.vendor.display.reading_mode"), "0");

    EXPECT_THAT(debugLines(), ElementsAre("setReadingMode display=0 value=1 ret=0",
                                          "setReadingMode display=0 value=0 ret=0"));
}

// Both settings share one HAL value, so changing either sends the combination of the two.
// Temperature 40 gives 2 * 40 = 80; turning reading mode on gives 130 * 40 / 100 + 70 = 122;
// temperature -1 then gives -130 / 100 = -1, truncated toward zero, plus 70 = 69.
TEST_F(PictureOperationsTest, ColorTemperatureFoldsInReadingMode) {
    start();
    EXPECT_CALL(*mHal, setDisplayArgs(2, 3, 8, 80)).WillOnce(Return(0));
    EXPECT_CALL(*mHal, setDisplayArgs(2, 3, 8, 122)).WillOnce(Return(0));
    EXPECT_CALL(*mHal, setDisplayArgs(2, 3, 8, 69)).WillOnce(Return(0));

    int32_t result = -7;
    ASSERT_TRUE(mService->setColorTemperature(2, 40, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(mService->setReadingMode(2, true, &result).isOk());
    ASSERT_TRUE(mService->setColorTemperature(2, -1, &result).isOk());
    // A negative temperature is stored as given, with no clamping to zero.
    EXPECT_EQ(property("persist.vendor.display.color_temperature"), "-1");

    int32_t temperature = 0;
    // Asks for display 5 although the value was set through display 2: the service holds one
    // temperature, and the display number only appears in the log line.
    ASSERT_TRUE(mService->getColorTemperature(5, &temperature).isOk());
    EXPECT_EQ(temperature, -1);
    EXPECT_THAT(debugLines(), ElementsAre("setColorTemperature display=2 value=40 ret=0",
                                          "setReadingMode display=2 value=1 ret=0",
                                          "setColorTemperature display=2 value=-1 ret=0",
                                          "getColorTemperature display=5 value=-1"));
}

// Large temperatures are accepted and the HAL value wraps as a 32-bit integer. In reading mode,
// 20000000 gives -1694967296 / 100 = -16949672, plus 70 = -16949602. The property keeps the number
// the caller passed, not the wrapped one.
TEST_F(PictureOperationsTest, OverflowingColorTemperatureWrapsAround) {
    start();
    {
        ::testing::InSequence order;
        // Reading mode is turned on while the temperature is still the default 25, hence 102
        // again. The sequence ties each HAL value to its step, so the same values in another order
        // would fail.
        EXPECT_CALL(*mHal, setDisplayArgs(0, 3, 8, 102)).WillOnce(Return(0));
        // 130 * 20000000 wraps to -1694967296 before the division.
        EXPECT_CALL(*mHal, setDisplayArgs(0, 3, 8, -16949602)).WillOnce(Return(0));
        // Reading mode goes off while the temperature is still 20000000; doubling it stays within
        // 32 bits, so nothing wraps here.
        EXPECT_CALL(*mHal, setDisplayArgs(0, 3, 8, 40000000)).WillOnce(Return(0));
        // 2 * 1100000000 wraps to -2094967296.
        EXPECT_CALL(*mHal, setDisplayArgs(0, 3, 8, -2094967296)).WillOnce(Return(0));
    }

    int32_t result = -7;
    ASSERT_TRUE(mService->setReadingMode(0, true, &result).isOk());
    ASSERT_TRUE(mService->setColorTemperature(0, 20000000, &result).isOk());
    ASSERT_TRUE(mService->setReadingMode(0, false, &result).isOk());
    ASSERT_TRUE(mService->setColorTemperature(0, 1100000000, &result).isOk());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(property("persist.vendor.display.color_temperature"), "1100000000");
}

// The caller names display 1, yet the HAL is addressed at display 0, while the log line keeps the
// caller's number. The HAL's code 4 is passed back unchanged, and the mode still counts as on and
// is persisted.
TEST_F(PictureOperationsTest, BlackWhiteModeSendsZeroSaturationToDisplayZero) {
    start();
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0))
            .WillOnce(Return(4));

    int32_t result = -7;
    ASSERT_TRUE(mService->setBlackWhiteMode(1, true, &result).isOk());
    EXPECT_EQ(result, 4);
    EXPECT_EQ(property("persist.vendor.display.blackwhite_mode"), "1");
    bool on = false;
    // Display 3 was never set, but the mode is one flag for the whole service, so it reads as on.
    ASSERT_TRUE(mService->getBlackWhiteMode(3, &on).isOk());
    EXPECT_TRUE(on);
    EXPECT_THAT(debugLines(), ElementsAre("setBlackWhiteMode display=1 value=1 ret=4",
                                          "getBlackWhiteMode display=3 value=1"));
}

// While black-white mode is on, a new saturation is refused with -1 before it reaches the HAL or
// the store, whatever the display number. Other items are unaffected: bright still goes through
// and is persisted.
TEST_F(PictureOperationsTest, BlackWhiteModeRefusesSaturationOnEveryDisplay) {
    start();
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0))
            .WillOnce(Return(0));
    int32_t result = -7;
    ASSERT_TRUE(mService->setBlackWhiteMode(0, true, &result).isOk());
    // Drops the setter's own line, so that the comparison below holds only the enhancement calls.
    clearLogs();

    // gmock tries the newest matching expectation first, so from here on this one catches every
    // saturation call, even though the earlier expectation for value 0 is still registered.
    EXPECT_CALL(*mHal, setEnhanceComponent(_, EnhanceItem::ENHANCE_SATURATION, _)).Times(0);
    EXPECT_CALL(*mHal, setEnhanceComponent(1, EnhanceItem::ENHANCE_BRIGHT, 30)).WillOnce(Return(0));
    for (int32_t display : {0, 1, -1}) EXPECT_EQ(setEnhance(display, 6, 30), -1) << display;
    EXPECT_EQ(setEnhance(1, 1, 30), 0);

    // Still empty: the refused 30 must not be saved, or switching the mode off later would send
    // it.
    EXPECT_EQ(property("persist.vendor.display.enhance_saturation"), "");
    EXPECT_EQ(property("persist.vendor.display.enhance_bright"), "30");
    // Logged in addition to the operation's own line, so each refused call leaves two lines. The
    // text is compared exactly and has to stay in step with the service's message.
    const std::string refusal =
            "setEnhanceComponent ENHANCE_SATURATION fail for in BlackWhite mode";
    EXPECT_THAT(
            debugLines(),
            ElementsAre(refusal,
                        "setEnhanceComponent display=0 type = ENHANCE_SATURATION value=30 ret=-1",
                        refusal,
                        "setEnhanceComponent display=1 type = ENHANCE_SATURATION value=30 ret=-1",
                        refusal,
                        "setEnhanceComponent display=-1 type = ENHANCE_SATURATION value=30 ret=-1",
                        "setEnhanceComponent display=1 type = ENHANCE_BRIGHT value=30 ret=0"));
}

// One stored saturation and the value that switching black-white mode off must send for it.
struct SwitchOffCase {
    // Becomes part of the generated test name, so it has to be unique within the suite and use
    // only letters, digits and underscores.
    const char* name;
    const char* storedSaturation;  // null: never stored
    // Must not be 0 in a new case: the test expects a separate call with 0 for switching on, and
    // two calls with 0 would both match the newer expectation and exceed its single call.
    int32_t sent;
};

// gtest finds this overload through the argument's namespace. Without it, a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const SwitchOffCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter through WithParamInterface rather than TestWithParam, because the base
// fixture already derives from gtest's Test class.
class BlackWhiteSwitchOffTest : public PictureOperationsTest,
                                public ::testing::WithParamInterface<SwitchOffCase> {};

// Switching on sends saturation 0 and switching off sends the stored value again, both to display
// 0 although the caller names display 2. The stored property itself is the memory of the earlier
// value.
TEST_P(BlackWhiteSwitchOffTest, SwitchingOffRestoresStoredSaturation) {
    const SwitchOffCase& c = GetParam();
    if (c.storedSaturation != nullptr) {
        // Written before start(), so the service meets the value as one that was already persisted
        // when it came up. HAL calls that the restore makes for it happen before the expectations
        // below exist.
        setProperty("persist.vendor.display.enhance_saturation", c.storedSaturation);
    }
    start();
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0))
            .WillOnce(Return(0));
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, c.sent))
            .WillOnce(Return(0));

    int32_t result = -7;
    ASSERT_TRUE(mService->setBlackWhiteMode(2, true, &result).isOk());
    ASSERT_TRUE(mService->setBlackWhiteMode(2, false, &result).isOk());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(property("persist.vendor.display.blackwhite_mode"), "0");
}

// A missing value, text that is no number and a number beyond 32 bits all fall back to 50. A value
// that parses is sent as it is, so -3 and 250 are not clamped to a 0 to 100 range.
INSTANTIATE_TEST_SUITE_P(
        Saturation, BlackWhiteSwitchOffTest,
        ::testing::Values(SwitchOffCase{"Unset", nullptr, 50}, SwitchOffCase{"Stored", "35", 35},
                          SwitchOffCase{"Negative", "-3", -3}, SwitchOffCase{"Garbage", "lots", 50},
                          SwitchOffCase{"OutOfRange", "99999999999", 50},
                          SwitchOffCase{"AboveHundred", "250", 250}),
        [](const ::testing::TestParamInfo<SwitchOffCase>& info) { return info.param.name; });

// A saturation set through display 3 is what display 0 receives when the mode goes off, because
// the stored value is not kept per display. The 61 has to be set before the mode goes on, since it
// would be refused afterwards.
TEST_F(PictureOperationsTest, SaturationSetAfterBlackWhiteOffIsWhatSwitchingOffSends) {
    start();
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, _))
            .WillRepeatedly(Return(0));
    EXPECT_CALL(*mHal, setEnhanceComponent(3, EnhanceItem::ENHANCE_SATURATION, 61))
            .WillOnce(Return(0));

    int32_t result = -7;
    EXPECT_EQ(setEnhance(3, 6, 61), 0);
    ASSERT_TRUE(mService->setBlackWhiteMode(0, true, &result).isOk());
    ::testing::Mock::VerifyAndClearExpectations(&*mHal);
    // The wildcard expectation has just been verified and cleared, so this is the only one left.
    // Any other saturation, such as the default 50, would be an unexpected call and fail.
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 61))
            .WillOnce(Return(0));
    ASSERT_TRUE(mService->setBlackWhiteMode(0, false, &result).isOk());
}

// The HAL accepts 7 and rejects 9 with code 5. The caller gets the 5, while both the service's
// field and the property stay at 7, so the kept value is the last one the HAL took.
TEST_F(PictureOperationsTest, SmartBacklightKeptOnlyAfterHalAccepts) {
    start();
    EXPECT_CALL(*mHal, setDisplayArgs(1, 2, 0, 7)).WillOnce(Return(0));
    EXPECT_CALL(*mHal, setDisplayArgs(1, 2, 0, 9)).WillOnce(Return(5));

    int32_t result = -7;
    ASSERT_TRUE(mService->setSmartBacklight(1, 7, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(mService->setSmartBacklight(1, 9, &result).isOk());
    EXPECT_EQ(result, 5);

    int32_t backlight = 0;
    // Read through display 0 although it was set through display 1: like the other service-held
    // settings, the backlight is one value for all displays.
    ASSERT_TRUE(mService->getSmartBacklight(0, &backlight).isOk());
    EXPECT_EQ(backlight, 7);
    EXPECT_EQ(property("persist.vendor.display.smart_backlight"), "7");
    EXPECT_THAT(debugLines(), ElementsAre("setSmartBacklight display=1 value=7 ret=0",
                                          "setSmartBacklight display=1 value=9 ret=5",
                                          "getSmartBacklight display=0 value=7"));
}

// A negative HAL code reaches the caller unchanged, and the key stays empty because enhancement
// values are saved only after the HAL returns success.
TEST_F(PictureOperationsTest, EnhanceValueFailedByHalIsNotPersisted) {
    start();
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_CONTRAST, 70))
            .WillOnce(Return(-2));

    EXPECT_EQ(setEnhance(0, 2, 70), -2);
    EXPECT_EQ(property("persist.vendor.display.enhance_contrast"), "");
}

// Counterpart of the smart backlight test: these three settings are stored first, so a HAL failure
// is reported but does not roll back the field or the property.
TEST_F(PictureOperationsTest, SettingsStoredBeforeTheHalKeepValueWhenItFails) {
    start();
    // The value is left open because two different ones arrive: 2 * 33 = 66 for the temperature,
    // then 130 * 33 / 100 + 70 = 112 once reading mode is on.
    EXPECT_CALL(*mHal, setDisplayArgs(0, 3, 8, _)).WillRepeatedly(Return(9));
    EXPECT_CALL(*mHal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0))
            .WillOnce(Return(9));

    int32_t result = 0;
    ASSERT_TRUE(mService->setColorTemperature(0, 33, &result).isOk());
    EXPECT_EQ(result, 9);
    ASSERT_TRUE(mService->setReadingMode(0, true, &result).isOk());
    EXPECT_EQ(result, 9);
    ASSERT_TRUE(mService->setBlackWhiteMode(0, true, &result).isOk());
    EXPECT_EQ(result, 9);

    // The start values differ from the expected ones, so a getter that leaves its out parameter
    // alone fails the checks below.
    int32_t temperature = 0;
    bool reading = false;
    bool blackWhite = false;
    ASSERT_TRUE(mService->getColorTemperature(0, &temperature).isOk());
    ASSERT_TRUE(mService->getReadingMode(0, &reading).isOk());
    ASSERT_TRUE(mService->getBlackWhiteMode(0, &blackWhite).isOk());
    EXPECT_EQ(temperature, 33);
    EXPECT_TRUE(reading);
    EXPECT_TRUE(blackWhite);
    EXPECT_EQ(property("persist.vendor.display.color_temperature"), "33");
    EXPECT_EQ(property("persist.vendor.display.reading_mode"), "1");
    EXPECT_EQ(property("persist.vendor.display.blackwhite_mode"), "1");
}

// Each item is sent with its own display and its own value, so a key that was mixed up or tied to
// one display would show. Type 0 goes to display 1 with -1, type 3 to display 4 with -31, type 6
// to display 7 with -61. The negative values also show that nothing is clamped.
TEST_F(PictureOperationsTest, EnhanceValuesPersistUnderTheirKeyForAnyDisplay) {
    start();
    EXPECT_CALL(*mHal, setEnhanceComponent(_, _, _)).WillRepeatedly(Return(0));

    for (int32_t type = 0; type < 7; ++type) {
        EXPECT_EQ(setEnhance(type + 1, type, -10 * type - 1), 0);
        EXPECT_EQ(property(kEnhanceKeys[type]), std::to_string(-10 * type - 1)) << type;
    }
}

// Item numbers outside 0 to 6 are not rejected: the HAL decides about them, and on success nothing
// is written to the store. Item 7 has a name in the log, while an unnamed number is printed as
// 32-bit hex, so -3 appears as 0xfffffffd.
TEST_F(PictureOperationsTest, ItemsWithoutKeyReachHalAndPersistNothing) {
    start();
    EXPECT_CALL(*mHal, setEnhanceComponent(0, static_cast<EnhanceItem>(7), 40)).WillOnce(Return(0));
    EXPECT_CALL(*mHal, setEnhanceComponent(0, static_cast<EnhanceItem>(-3), 40)).WillOnce(Return(0));

    EXPECT_EQ(setEnhance(0, 7, 40), 0);
    EXPECT_EQ(setEnhance(0, -3, 40), 0);

    for (const char* key : kEnhanceKeys) EXPECT_EQ(property(key), "") << key;
    // Item 7 is logged as a colour temperature, but it must not touch the property that belongs to
    // setColorTemperature.
    EXPECT_EQ(property("persist.vendor.display.color_temperature"), "");
    EXPECT_THAT(debugLines(),
                ElementsAre("setEnhanceComponent display=0 type = ENHANCE_COLOR_TEMPERATURE "
                            "value=40 ret=0",
                            "setEnhanceComponent display=0 type = 0xfffffffd value=40 ret=0"));
}

// On TV the HAL call is made and succeeds as elsewhere; only the saving is left out. Suites that
// check a saved enhancement value therefore run on the default platform.
TEST_F(PictureOperationsTest, TvPlatformPersistsNoEnhancement) {
    start("tv");
    EXPECT_CALL(*mHal, setEnhanceComponent(_, _, _)).WillRepeatedly(Return(0));

    for (int32_t type = 0; type < 7; ++type) EXPECT_EQ(setEnhance(0, type, 60), 0);

    for (const char* key : kEnhanceKeys) EXPECT_EQ(property(key), "") << key;
}

// Unlike the settings that the service holds itself, an enhancement value is fetched from the HAL
// on each call. An unknown item and a negative answer pass through unchanged, with the item logged
// in hex.
TEST_F(PictureOperationsTest, GetEnhanceComponentAnswersTheHalValue) {
    start();
    EXPECT_CALL(*mHal, getEnhanceComponent(2, EnhanceItem::ENHANCE_BRIGHT)).WillOnce(Return(42));
    EXPECT_CALL(*mHal, getEnhanceComponent(0, static_cast<EnhanceItem>(9))).WillOnce(Return(-1));

    int32_t value = 0;
    ASSERT_TRUE(mService->getEnhanceComponent(2, 1, &value).isOk());
    EXPECT_EQ(value, 42);
    ASSERT_TRUE(mService->getEnhanceComponent(0, 9, &value).isOk());
    EXPECT_EQ(value, -1);
    EXPECT_THAT(debugLines(),
                ElementsAre("getEnhanceComponent display=2 type=ENHANCE_BRIGHT value=42",
                            "getEnhanceComponent display=0 type=0x9 value=-1"));
}

// These four getters answer from the service's own fields. With nothing set before, the lines show
// the defaults: backlight 0, both modes off and colour temperature 25. Times(0) makes any call to
// the listed HAL methods an error.
TEST_F(PictureOperationsTest, GettersOfServiceHeldSettingsAskNoHal) {
    start();
    EXPECT_CALL(*mHal, setDisplayArgs(_, _, _, _)).Times(0);
    EXPECT_CALL(*mHal, setEnhanceComponent(_, _, _)).Times(0);
    EXPECT_CALL(*mHal, getEnhanceComponent(_, _)).Times(0);

    int32_t value = 0;
    bool on = true;
    ASSERT_TRUE(mService->getSmartBacklight(7, &value).isOk());
    ASSERT_TRUE(mService->getReadingMode(7, &on).isOk());
    ASSERT_TRUE(mService->getColorTemperature(7, &value).isOk());
    ASSERT_TRUE(mService->getBlackWhiteMode(7, &on).isOk());
    EXPECT_THAT(debugLines(), ElementsAre("getSmartBacklight display=7 value=0",
                                          "getReadingMode display=7 value=0",
                                          "getColorTemperature display=7 value=25",
                                          "getBlackWhiteMode display=7 value=0"));
}

using StrictHal = ::testing::StrictMock<MockDisplayConfig>;
using Service = DisplayOutputManagerService;

// One operation on a strict HAL: exactly this call (or none) and exactly this DEBUG line.
struct PictureCallCase {
    // Used as the generated test name, so it has to be unique within the suite and contain only
    // letters, digits and underscores.
    const char* name;
    Platform platform;
    // Sets the expectations on the mock and runs before `call`. It covers only the HAL calls of
    // the operation itself.
    std::function<void(StrictHal&)> expect;
    // Runs the operation and checks its result code or answer, so the test body needs to compare
    // only the log line.
    std::function<void(Service&)> call;
    // The complete debug output of the operation; a second line would fail the case as much as a
    // different one.
    const char* debug;
    friend void PrintTo(const PictureCallCase& c, std::ostream* os) { *os << c.name; }
};

class PictureHalCallTest : public ::testing::TestWithParam<PictureCallCase> {};

// The strict mock checks both directions: an unexpected HAL call fails at once, and an expected
// call that never came fails when the mock is destroyed with the harness.
TEST_P(PictureHalCallTest, MakesExactlyItsHalCallAndLine) {
    const PictureCallCase& c = GetParam();
    StrictHarness h(c.platform);
    c.expect(h.hal());
    c.call(h.service());
    EXPECT_THAT(h.debugLines(), ElementsAre(c.debug));
}

// Calls the setter for display 3 and checks the result code it answers.
std::function<void(Service&)> expectResult(::ndk::ScopedAStatus (Service::*setter)(int32_t, int32_t,
                                                                                   int32_t*),
                                           int32_t value, int32_t expected) {
    // Captures by copy, because the returned function is stored in the parameter table and runs
    // long after expectResult has returned.
    return [=](Service& s) {
        int32_t result = 12345;
        EXPECT_TRUE((s.*setter)(3, value, &result).isOk());
        EXPECT_EQ(result, expected);
    };
}

// Same check for setters that take a bool. The type of the member pointer passed in selects the
// overload, so the tables can use one name for both kinds of setter.
std::function<void(Service&)> expectResult(::ndk::ScopedAStatus (Service::*setter)(int32_t, bool,
                                                                                   int32_t*),
                                           bool value, int32_t expected) {
    return [=](Service& s) {
        int32_t result = 12345;
        EXPECT_TRUE((s.*setter)(3, value, &result).isOk());
        EXPECT_EQ(result, expected);
    };
}

// For operations that must not reach the HAL: with no expectation set, the strict mock reports any
// call as a failure.
void noHalCall(StrictHal&) {}

INSTANTIATE_TEST_SUITE_P(
        Operations, PictureHalCallTest,
        ::testing::Values(
                PictureCallCase{"GetEnhanceComponentAsksHal", Platform::kDefault,
                                [](StrictHal& hal) {
                                    EXPECT_CALL(hal, getEnhanceComponent(
                                                             3, EnhanceItem::ENHANCE_CONTRAST))
                                            .WillOnce(Return(42));
                                },
                                [](Service& s) {
                                    int32_t value = 0;
                                    EXPECT_TRUE(s.getEnhanceComponent(3, 2, &value).isOk());
                                    EXPECT_EQ(value, 42);
                                },
                                "getEnhanceComponent display=3 type=ENHANCE_CONTRAST value=42"},
                PictureCallCase{"SetEnhanceComponentOnTv", Platform::kTv,
                                [](StrictHal& hal) {
                                    // The call must reach the HAL on TV too, where the value is
                                    // not saved. Item number 6 arrives as ENHANCE_SATURATION.
                                    EXPECT_CALL(hal, setEnhanceComponent(
                                                             3, EnhanceItem::ENHANCE_SATURATION, 9))
                                            .WillOnce(Return(0));
                                },
                                [](Service& s) {
                                    int32_t result = 12345;
                                    EXPECT_TRUE(s.setEnhanceComponent(3, 6, 9, &result).isOk());
                                    EXPECT_EQ(result, 0);
                                },
                                "setEnhanceComponent display=3 type = ENHANCE_SATURATION value=9 "
                                "ret=0"},
                PictureCallCase{"SetSmartBacklightSendsCommandTwo", Platform::kDefault,
                                [](StrictHal& hal) {
                                    EXPECT_CALL(hal, setDisplayArgs(3, 2, 0, 9)).WillOnce(Return(0));
                                },
                                expectResult(&Service::setSmartBacklight, 9, 0),
                                "setSmartBacklight display=3 value=9 ret=0"},
                PictureCallCase{
                        "SetReadingModeSendsCommandThree", Platform::kTv,
                        [](StrictHal& hal) {
                            // The default temperature 25 with reading mode on gives 102 on TV as
                            // well, and the HAL's -4 comes back unchanged.
                            EXPECT_CALL(hal, setDisplayArgs(3, 3, 8, 102)).WillOnce(Return(-4));
                        },
                        expectResult(&Service::setReadingMode, true, -4),
                        "setReadingMode display=3 value=1 ret=-4"},
                PictureCallCase{"SetColorTemperatureSendsCommandThree", Platform::kDefault,
                                [](StrictHal& hal) {
                                    // Reading mode is off in a fresh harness, so the value is
                                    // simply 2 * 40 = 80.
                                    EXPECT_CALL(hal, setDisplayArgs(3, 3, 8, 80)).WillOnce(Return(7));
                                },
                                expectResult(&Service::setColorTemperature, 40, 7),
                                "setColorTemperature display=3 value=40 ret=7"},
                PictureCallCase{"SetBlackWhiteOnSendsZeroSaturation", Platform::kDefault,
                                [](StrictHal& hal) {
                                    // Display 0, although expectResult calls the setter for
                                    // display 3; only the log line shows the 3.
                                    EXPECT_CALL(hal, setEnhanceComponent(
                                                             0, EnhanceItem::ENHANCE_SATURATION, 0))
                                            .WillOnce(Return(0));
                                },
                                expectResult(&Service::setBlackWhiteMode, true, 0),
                                "setBlackWhiteMode display=3 value=1 ret=0"},
                PictureCallCase{"SetBlackWhiteOffSendsDefaultSaturation", Platform::kTv,
                                [](StrictHal& hal) {
                                    // Switching off sends the stored saturation even if the mode
                                    // was never on. Nothing is stored here, so the default 50 goes
                                    // out.
                                    EXPECT_CALL(hal, setEnhanceComponent(
                                                             0, EnhanceItem::ENHANCE_SATURATION, 50))
                                            .WillOnce(Return(2));
                                },
                                expectResult(&Service::setBlackWhiteMode, false, 2),
                                "setBlackWhiteMode display=3 value=0 ret=2"},
                PictureCallCase{"GetSmartBacklightAsksNothing", Platform::kDefault, noHalCall,
                                [](Service& s) {
                                    // Starts at -1 so that the expected 0 can only come from the
                                    // getter. The cases below choose their start values in the
                                    // same way.
                                    int32_t value = -1;
                                    EXPECT_TRUE(s.getSmartBacklight(3, &value).isOk());
                                    EXPECT_EQ(value, 0);
                                },
                                "getSmartBacklight display=3 value=0"},
                PictureCallCase{"GetReadingModeAsksNothing", Platform::kDefault, noHalCall,
                                [](Service& s) {
                                    bool on = true;
                                    EXPECT_TRUE(s.getReadingMode(3, &on).isOk());
                                    EXPECT_FALSE(on);
                                },
                                "getReadingMode display=3 value=0"},
                PictureCallCase{"GetColorTemperatureAsksNothing", Platform::kTv, noHalCall,
                                [](Service& s) {
                                    int32_t value = 0;
                                    EXPECT_TRUE(s.getColorTemperature(3, &value).isOk());
                                    EXPECT_EQ(value, 25);
                                },
                                "getColorTemperature display=3 value=25"},
                PictureCallCase{"GetBlackWhiteModeAsksNothing", Platform::kDefault, noHalCall,
                                [](Service& s) {
                                    bool on = true;
                                    EXPECT_TRUE(s.getBlackWhiteMode(3, &on).isOk());
                                    EXPECT_FALSE(on);
                                },
                                "getBlackWhiteMode display=3 value=0"}),
        [](const auto& info) { return std::string(info.param.name); });

// Reading mode, colour temperature and black-white mode are on disk before the HAL is asked;
// smart backlight and enhancement values only after it accepted them.
struct PersistOrderCase {
    // Also the generated test name, so the same limits apply: unique, with only letters, digits
    // and underscores.
    const char* name;
    const char* key;
    // What the store holds at the moment the HAL is called: the new value for settings that are
    // saved first, an empty string for those saved afterwards.
    const char* duringHalCall;
    const char* afterwards;
    // Receives the function that the mock has to run as its answer, so each case can attach it to
    // its own HAL method and arguments.
    std::function<void(StrictHal&, std::function<int32_t()>)> expect;
    std::function<void(Service&)> call;
    friend void PrintTo(const PersistOrderCase& c, std::ostream* os) { *os << c.name; }
};

class PersistOrderTest : public ::testing::TestWithParam<PersistOrderCase> {};

// The order is observed from inside the HAL call: the mock's answer reads the property at that
// moment, and the test reads it again after the setter has returned.
TEST_P(PersistOrderTest, WritesThePropertyOnItsSideOfTheHalCall) {
    const PersistOrderCase& c = GetParam();
    // The default platform is needed for the EnhanceComponent case, since enhancement values are
    // not saved on TV.
    StrictHarness h(Platform::kDefault);
    // Distinct from an empty property, so a HAL call that never happened cannot pass for one that
    // found nothing stored.
    std::string seen = "(no HAL call)";
    // Returns 0 as the HAL's success code; with a failure code, the settings that are saved after
    // the call would never be written. It refers to local variables, so it may run only while this
    // test body does.
    c.expect(h.hal(), [&] {
        seen = ::android::base::GetProperty(c.key, "");
        return 0;
    });
    c.call(h.service());
    EXPECT_EQ(seen, c.duringHalCall);
    EXPECT_EQ(::android::base::GetProperty(c.key, ""), c.afterwards);
}

INSTANTIATE_TEST_SUITE_P(
        Setters, PersistOrderTest,
        ::testing::Values(
                PersistOrderCase{"ReadingMode", "persist.vendor.display.reading_mode", "1", "1",
                                 [](StrictHal& hal, std::function<int32_t()> probe) {
                                     // InvokeWithoutArgs lets the probe, which takes no
                                     // parameters, stand in for a HAL method that takes four.
                                     EXPECT_CALL(hal, setDisplayArgs(3, 3, 8, 102))
                                             .WillOnce(InvokeWithoutArgs(probe));
                                 },
                                 expectResult(&Service::setReadingMode, true, 0)},
                PersistOrderCase{"ColorTemperature", "persist.vendor.display.color_temperature",
                                 "40", "40",
                                 [](StrictHal& hal, std::function<int32_t()> probe) {
                                     EXPECT_CALL(hal, setDisplayArgs(3, 3, 8, 80))
                                             .WillOnce(InvokeWithoutArgs(probe));
                                 },
                                 expectResult(&Service::setColorTemperature, 40, 0)},
                PersistOrderCase{
                        "BlackWhiteMode", "persist.vendor.display.blackwhite_mode", "1", "1",
                        [](StrictHal& hal, std::function<int32_t()> probe) {
                            EXPECT_CALL(hal,
                                        setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0))
                                    .WillOnce(InvokeWithoutArgs(probe));
                        },
                        expectResult(&Service::setBlackWhiteMode, true, 0)},
                PersistOrderCase{"SmartBacklight", "persist.vendor.display.smart_backlight", "", "9",
                                 [](StrictHal& hal, std::function<int32_t()> probe) {
                                     // The HAL sees an empty property here, because 9 is saved
                                     // only once this call has returned 0.
                                     EXPECT_CALL(hal, setDisplayArgs(3, 2, 0, 9))
                                             .WillOnce(InvokeWithoutArgs(probe));
                                 },
                                 expectResult(&Service::setSmartBacklight, 9, 0)},
                PersistOrderCase{
                        "EnhanceComponent", "persist.vendor.display.enhance_bright", "", "30",
                        [](StrictHal& hal, std::function<int32_t()> probe) {
                            EXPECT_CALL(hal, setEnhanceComponent(3, EnhanceItem::ENHANCE_BRIGHT, 30))
                                    .WillOnce(InvokeWithoutArgs(probe));
                        },
                        [](Service& s) {
                            int32_t result = 12345;
                            EXPECT_TRUE(s.setEnhanceComponent(3, 1, 30, &result).isOk());
                            EXPECT_EQ(result, 0);
                        }}),
        [](const auto& info) { return std::string(info.param.name); });

// A setting the store could not save: the HAL calls stay as they are, an ERROR line names the key
// and the reason, and the result says so (-1) unless the HAL's own failure code already does.
struct UnsavedCase {
    // Doubles as the generated test name, so it has to be unique and limited to letters, digits
    // and underscores.
    const char* name;
    // The property that cannot be written. It is also the name of the entry that the test blocks
    // in the property directory.
    const char* key;
    const char* value;  // as the ERROR line shows it
    std::function<void(StrictHal&)> expect;
    std::function<void(Service&)> call;
    // The setter's own line, with the result after the failed save has been taken into account,
    // not the HAL's raw code.
    const char* debug;
    friend void PrintTo(const UnsavedCase& c, std::ostream* os) { *os << c.name; }
};

class UnsavedSettingTest : public ::testing::TestWithParam<UnsavedCase> {};

// Each case makes one property unwritable while the HAL keeps working. The strict mock shows that
// the HAL call is the same as usual, and exactly one ERROR line may appear.
TEST_P(UnsavedSettingTest, ReportsTheFailedWriteAfterTheSameHalCall) {
    const UnsavedCase& c = GetParam();
    StrictHarness h(Platform::kDefault);
    // A directory squatting on the key: the rename over it fails.
    ASSERT_EQ(mkdir((std::string(getenv("HOST_PROPERTY_DIR")) + "/" + c.key).c_str(), 0700), 0);
    c.expect(h.hal());
    c.call(h.service());
    EXPECT_THAT(h.errorLines(), ElementsAre(std::string("failed to save ") + c.key + "=" + c.value +
                                            ": Is a directory"));
    // The setter's own line comes first; a getter the case calls afterwards may add its own.
    const std::vector<std::string> debug = h.debugLines();
    // Guards the front() call below, which is undefined on an empty vector.
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.front(), c.debug);
}

INSTANTIATE_TEST_SUITE_P(
        Setters, UnsavedSettingTest,
        ::testing::Values(
                UnsavedCase{"EnhanceComponent", "persist.vendor.display.enhance_bright", "30",
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal,
                                            setEnhanceComponent(3, EnhanceItem::ENHANCE_BRIGHT, 30))
                                        .WillOnce(Return(0));
                            },
                            [](Service& s) {
                                int32_t result = 12345;
                                EXPECT_TRUE(s.setEnhanceComponent(3, 1, 30, &result).isOk());
                                // The HAL answered 0, so this -1 can only come from the failed
                                // save.
                                EXPECT_EQ(result, -1);
                            },
                            "setEnhanceComponent display=3 type = ENHANCE_BRIGHT value=30 ret=-1"},
                UnsavedCase{"SmartBacklight", "persist.vendor.display.smart_backlight", "9",
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, setDisplayArgs(3, 2, 0, 9)).WillOnce(Return(0));
                            },
                            [](Service& s) {
                                int32_t result = 12345;
                                EXPECT_TRUE(s.setSmartBacklight(3, 9, &result).isOk());
                                EXPECT_EQ(result, -1);
                                // The HAL took it, so the field follows what the panel shows.
                                EXPECT_TRUE(s.getSmartBacklight(3, &result).isOk());
                                EXPECT_EQ(result, 9);
                            },
                            "setSmartBacklight display=3 value=9 ret=-1"},
                UnsavedCase{"ReadingMode", "persist.vendor.display.reading_mode", "1",
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, setDisplayArgs(3, 3, 8, 102)).WillOnce(Return(0));
                            },
                            expectResult(&Service::setReadingMode, true, -1),
                            "setReadingMode display=3 value=1 ret=-1"},
                UnsavedCase{"ReadingModeHalFailureWins", "persist.vendor.display.reading_mode", "1",
                            [](StrictHal& hal) {
                                // Both steps fail here. The caller gets the HAL's 6 rather than
                                // -1, while the ERROR line still reports the failed save.
                                EXPECT_CALL(hal, setDisplayArgs(3, 3, 8, 102)).WillOnce(Return(6));
                            },
                            expectResult(&Service::setReadingMode, true, 6),
                            "setReadingMode display=3 value=1 ret=6"},
                UnsavedCase{"ColorTemperature", "persist.vendor.display.color_temperature", "40",
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, setDisplayArgs(3, 3, 8, 80)).WillOnce(Return(0));
                            },
                            expectResult(&Service::setColorTemperature, 40, -1),
                            "setColorTemperature display=3 value=40 ret=-1"},
                UnsavedCase{"BlackWhiteMode", "persist.vendor.display.blackwhite_mode", "1",
                            [](StrictHal& hal) {
                                EXPECT_CALL(hal, setEnhanceComponent(
                                                         0, EnhanceItem::ENHANCE_SATURATION, 0))
                                        .WillOnce(Return(0));
                            },
                            expectResult(&Service::setBlackWhiteMode, true, -1),
                            "setBlackWhiteMode display=3 value=1 ret=-1"},
                UnsavedCase{"BlackWhiteModeHalFailureWins",
                            "persist.vendor.display.blackwhite_mode", "1",
                            [](StrictHal& hal) {
                                // Same precedence for black-white mode: the HAL's 6 hides the -1,
                                // and the unsaved property is visible only in the log.
                                EXPECT_CALL(hal, setEnhanceComponent(
                                                         0, EnhanceItem::ENHANCE_SATURATION, 0))
                                        .WillOnce(Return(6));
                            },
                            expectResult(&Service::setBlackWhiteMode, true, 6),
                            "setBlackWhiteMode display=3 value=1 ret=6"}),
        [](const auto& info) { return std::string(info.param.name); });

// The stored saturation cannot be read: switching black-white mode off sends nothing rather than
// the default 50 over the value the user chose.
TEST(UnreadableSettingTest, BlackWhiteOffSendsNoGuessedSaturation) {
    // The service is started while the store is still readable; only the later switch-off meets
    // the unreadable one.
    StrictHarness h(Platform::kDefault);
    ASSERT_TRUE(::android::base::SetProperty("persist.vendor.display.enhance_saturation", "77"));
    // The only HAL call allowed in this test. Sending 50 or 77 when the mode goes off would match
    // no expectation and fail on the strict mock.
    EXPECT_CALL(h.hal(), setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0))
            .WillOnce(Return(0));
    int32_t result = 12345;
    ASSERT_TRUE(h.service().setBlackWhiteMode(0, true, &result).isOk());
    ASSERT_EQ(result, 0);
    // Opened to everyone, the store is refused from here on.
    ASSERT_EQ(chmod(getenv("HOST_PROPERTY_DIR"), 0777), 0);
    // Removes the lines of the successful switch-on, so the error found below belongs to the
    // switch-off.
    h.clearLog();

    ASSERT_TRUE(h.service().setBlackWhiteMode(0, false, &result).isOk());
    EXPECT_EQ(result, -1);
    // Contains rather than ElementsAre, so other ERROR lines beside the failed read are accepted.
    EXPECT_THAT(h.errorLines(),
                ::testing::Contains("failed to read persist.vendor.display.enhance_saturation: "
                                    "Permission denied"));
    // The mode itself is off even though the setter answered -1: the field changes regardless of
    // the failure to read the saturation.
    bool on = true;
    ASSERT_TRUE(h.service().getBlackWhiteMode(0, &on).isOk());
    EXPECT_FALSE(on);
}

// Switching on sends saturation 0, which needs no stored value: with the store unreadable the HAL
// call is made all the same, and only the result tells that the mode could not be saved.
TEST(UnreadableSettingTest, BlackWhiteOnSendsZeroSaturationWithoutReadingTheStore) {
    StrictHarness h(Platform::kDefault);
    ASSERT_TRUE(::android::base::SetProperty("persist.vendor.display.enhance_saturation", "77"));
    // Opened to everyone, the store is refused from here on.
    ASSERT_EQ(chmod(getenv("HOST_PROPERTY_DIR"), 0777), 0);
    // Set after the store has become unreadable, so the call it waits for is made under that
    // condition.
    EXPECT_CALL(h.hal(), setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 0))
            .WillOnce(Return(0));

    int32_t result = 12345;
    ASSERT_TRUE(h.service().setBlackWhiteMode(0, true, &result).isOk());
    // The HAL accepted the call, so -1 stands for the failed save alone. The field still switches
    // on, as the getter shows below.
    EXPECT_EQ(result, -1);
    bool on = false;
    ASSERT_TRUE(h.service().getBlackWhiteMode(0, &on).isOk());
    EXPECT_TRUE(on);
}

// Without a HAL client, setters answer -1; the three settings stored before the HAL call are
// still stored and persisted, the other two change nothing.
using PictureWithoutHalTest = ServiceFixture;

// No mock is registered here, so the service runs without a client. Each setter still completes as
// a binder call and reports the problem only through its result code.
TEST_F(PictureWithoutHalTest, AnswersAndStoresWithoutHal) {
    auto service = startService();
    ASSERT_TRUE(service->debug(true).isOk());
    clearLogs();
    int32_t result = 0;

    ASSERT_TRUE(service->getEnhanceComponent(0, 1, &result).isOk());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(service->setEnhanceComponent(0, 1, 60, &result).isOk());
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(service->setSmartBacklight(0, 8, &result).isOk());
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(service->setReadingMode(0, true, &result).isOk());
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(service->setColorTemperature(0, 40, &result).isOk());
    EXPECT_EQ(result, -1);
    ASSERT_TRUE(service->setBlackWhiteMode(0, true, &result).isOk());
    EXPECT_EQ(result, -1);

    // Enhancement and backlight values wait for the HAL's acceptance, which never comes, so their
    // keys stay empty. The three keys below were written before the client was needed.
    EXPECT_EQ(property("persist.vendor.display.enhance_bright"), "");
    EXPECT_EQ(property("persist.vendor.display.smart_backlight"), "");
    EXPECT_EQ(property("persist.vendor.display.reading_mode"), "1");
    EXPECT_EQ(property("persist.vendor.display.color_temperature"), "40");
    EXPECT_EQ(property("persist.vendor.display.blackwhite_mode"), "1");

    int32_t value = -1;
    bool on = false;
    // The rejected 8 left the field at its default 0, while the other three getters return what
    // was just set.
    ASSERT_TRUE(service->getSmartBacklight(0, &value).isOk());
    EXPECT_EQ(value, 0);
    ASSERT_TRUE(service->getReadingMode(0, &on).isOk());
    EXPECT_TRUE(on);
    ASSERT_TRUE(service->getColorTemperature(0, &value).isOk());
    EXPECT_EQ(value, 40);
    ASSERT_TRUE(service->getBlackWhiteMode(0, &on).isOk());
    EXPECT_TRUE(on);

    // The missing client is checked before the black-white lock: only the operation's own line.
    clearLogs();
    // Black-white mode is still on from above, so a saturation call would log the refusal line as
    // well if the mode were checked first.
    ASSERT_TRUE(service->setEnhanceComponent(0, 6, 60, &result).isOk());
    EXPECT_EQ(result, -1);
    EXPECT_THAT(debugLines(),
                ElementsAre("setEnhanceComponent display=0 type = ENHANCE_SATURATION value=60 "
                            "ret=-1"));
}

}  // namespace
}  // namespace servicetest
