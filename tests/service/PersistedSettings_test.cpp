/*
 * Pins how display settings become HAL command values and how they are kept as text properties.
 * The first part checks pure functions against tables: the folding of reading mode into a colour
 * temperature, and the property key of an enhancement item. The rest works on property directories
 * owned by the fixtures and compares the setting readers and writers with what the android::base
 * property calls see. Failures are provoked through the file system, by a directory in a key's
 * place or by open permissions on the store, then checked by return value and by captured log
 * lines.
 */
#include "PersistedSettings.h"

#include <android-base/properties.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ScopedHostDirs.h"

namespace aidl::vendor::display::output {
namespace {

struct CommandCase {
    int32_t temperature;
    bool readingMode;
    int32_t expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// case would be shown as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.temperature << (c.readingMode ? " reading" : " normal");
}

class ColorTemperatureCommandValueTest : public ::testing::TestWithParam<CommandCase> {};

// The products wrap in 32 bits and the division truncates toward zero; the large cases run
// clean under UBSan only if nothing overflows in signed arithmetic.
TEST_P(ColorTemperatureCommandValueTest, FoldsReadingModeIntoTemperature) {
    const CommandCase& c = GetParam();
    EXPECT_EQ(colorTemperatureCommandValue(c.temperature, c.readingMode), c.expected);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Normal mode doubles the temperature. Reading mode takes 130 * t / 100 + 70: for 25 that is 3250
// / 100 = 32, plus 70 gives 102; for -1 it is -130 / 100 = -1, giving 69. kMax times 130 wraps to
// -130 and so also ends at 69, while kMin times either factor wraps to 0.
INSTANTIATE_TEST_SUITE_P(Values, ColorTemperatureCommandValueTest,
                         ::testing::Values(CommandCase{25, true, 102}, CommandCase{25, false, 50},
                                           CommandCase{40, true, 122}, CommandCase{40, false, 80},
                                           CommandCase{-1, true, 69}, CommandCase{-1, false, -2},
                                           CommandCase{0, true, 70}, CommandCase{-99, true, -58},
                                           // 130 * 20000000 = 2600000000 wraps to -1694967296.
                                           CommandCase{20000000, true, -16949602},
                                           // 2 * 1100000000 = 2200000000 wraps to -2094967296.
                                           CommandCase{1100000000, false, -2094967296},
                                           CommandCase{kMax, true, 69},
                                           CommandCase{kMax, false, -2}, CommandCase{kMin, true, 70},
                                           CommandCase{kMin, false, 0}));

TEST(EnhanceComponentKeyTest, NamesTheSevenPersistedItems) {
    const char* const expected[] = {
            "persist.vendor.display.enhance_mode",       "persist.vendor.display.enhance_bright",
            "persist.vendor.display.enhance_contrast",   "persist.vendor.display.enhance_denoise",
            "persist.vendor.display.enhance_detail",     "persist.vendor.display.enhance_edge",
            "persist.vendor.display.enhance_saturation",
    };
    for (int32_t item = 0; item < 7; ++item) {
        ASSERT_NE(enhanceComponentKey(item), nullptr) << item;
        EXPECT_STREQ(enhanceComponentKey(item), expected[item]);
    }
}

TEST(EnhanceComponentKeyTest, HasNoKeyForColorTemperatureLargerOrNegativeItems) {
    // Seven is the first number past the keyed items 0 to 6; the negative values and the two
    // limits cover the other end and the extremes.
    for (int32_t item : {7, 8, 1000, kMax, -1, -7, kMin}) {
        EXPECT_EQ(enhanceComponentKey(item), nullptr) << item;
    }
}

class SettingStoreTest : public ::testing::Test {
  protected:
    ::testsupport::ScopedHostDirs mDirs;
};

TEST_F(SettingStoreTest, WritesIntegersAsPlainDecimalText) {
    for (int32_t value : {0, 7, -1, 123456, kMax, kMin}) {
        writeIntSetting("persist.vendor.display.smart_backlight", value);
        EXPECT_EQ(android::base::GetProperty("persist.vendor.display.smart_backlight", ""),
                  std::to_string(value));
        // The default 99 is not among the values written, so a read that fell back to it would
        // fail here.
        EXPECT_EQ(readIntSetting("persist.vendor.display.smart_backlight", 99), value);
    }
}

TEST_F(SettingStoreTest, WritesBooleansAsDigits) {
    writeBoolSetting("persist.vendor.display.reading_mode", true);
    EXPECT_EQ(android::base::GetProperty("persist.vendor.display.reading_mode", ""), "1");
    // The default is the opposite of the stored value, here and below, so falling back to it
    // cannot look like a correct read.
    EXPECT_EQ(readBoolSetting("persist.vendor.display.reading_mode", false), true);
    writeBoolSetting("persist.vendor.display.reading_mode", false);
    EXPECT_EQ(android::base::GetProperty("persist.vendor.display.reading_mode", ""), "0");
    EXPECT_EQ(readBoolSetting("persist.vendor.display.reading_mode", true), false);
}

struct ReadCase {
    const char* text;
    int32_t expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IntSettingReadTest : public ::testing::TestWithParam<ReadCase> {
  protected:
    ::testsupport::ScopedHostDirs mDirs;
};

// Any text that is a 32-bit integer is taken; everything else yields the default.
TEST_P(IntSettingReadTest, TakesThirtyTwoBitIntegersOnly) {
    const ReadCase& c = GetParam();
    // Stored directly rather than through writeIntSetting, which takes an integer and so could not
    // produce texts such as abc or 0x10.
    ASSERT_TRUE(android::base::SetProperty("persist.vendor.display.enhance_bright", c.text));
    EXPECT_EQ(readIntSetting("persist.vendor.display.enhance_bright", 50), c.expected);
}

// Both 32-bit limits are taken, and their neighbours one step outside give the default 50.
// Hexadecimal is accepted, 0x10 being 16, but a number followed by letters is not cut down to its
// leading digits: 12abc gives 50, not 12.
INSTANTIATE_TEST_SUITE_P(Texts, IntSettingReadTest,
                         ::testing::Values(ReadCase{"60", 60}, ReadCase{"-5", -5},
                                           ReadCase{"2147483647", kMax},
                                           ReadCase{"-2147483648", kMin}, ReadCase{"0x10", 16},
                                           ReadCase{"2147483648", 50}, ReadCase{"-2147483649", 50},
                                           ReadCase{"abc", 50}, ReadCase{"12abc", 50},
                                           ReadCase{"", 50}));

std::vector<std::string> errorLines(const testsupport::LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.lines()) {
        if (line.priority == ANDROID_LOG_ERROR) lines.push_back(line.message);
    }
    return lines;
}

TEST_F(SettingStoreTest, FailedWriteSaysSoNamingTheKeyAndTheReason) {
    // A directory is put at the path where the store keeps this key, so the write fails for this
    // key alone.
    const std::string squatted = mDirs.propertyDir() + "/persist.vendor.display.smart_backlight";
    ASSERT_EQ(mkdir(squatted.c_str(), 0700), 0);
    testsupport::LogCapture log;

    EXPECT_FALSE(writeIntSetting("persist.vendor.display.smart_backlight", 7));
    // Another key in the same store still saves, and its success must add no error: ElementsAre
    // below accepts exactly one line.
    EXPECT_TRUE(writeBoolSetting("persist.vendor.display.reading_mode", true));

    EXPECT_THAT(errorLines(log), ::testing::ElementsAre("failed to save "
                                                        "persist.vendor.display.smart_backlight=7:"
                                                        " Is a directory"));
}

// A store that cannot be read hides the stored value: it must not pass for the default.
TEST_F(SettingStoreTest, UnreadableStoreYieldsNoValueRatherThanTheDefault) {
    // Both values must go in while the store is still accepted. 77 differs from the default 50, so
    // a result shows which of the two leaked through.
    ASSERT_TRUE(android::base::SetProperty("persist.vendor.display.enhance_saturation", "77"));
    ASSERT_TRUE(android::base::SetProperty("persist.vendor.display.reading_mode", "1"));
    // Opened to everyone: the store refuses it from now on.
    ASSERT_EQ(chmod(mDirs.propertyDir().c_str(), 0777), 0);
    testsupport::LogCapture log;

    EXPECT_EQ(readIntSetting("persist.vendor.display.enhance_saturation", 50), std::nullopt);
    EXPECT_EQ(readBoolSetting("persist.vendor.display.reading_mode", false), std::nullopt);
    EXPECT_EQ(readTextSetting("ro.build.characteristics"), std::nullopt);

    // Contains is used instead of ElementsAre because the three reads above may log more errors
    // than the two looked for here.
    const std::vector<std::string> errors = errorLines(log);
    EXPECT_THAT(errors, ::testing::Contains(::testing::HasSubstr(
                                "refusing " + mDirs.propertyDir() +
                                ": it is writable by group or others (mode 0777)")));
    EXPECT_THAT(errors, ::testing::Contains("failed to read "
                                            "persist.vendor.display.enhance_saturation: "
                                            "Permission denied"));
}

TEST_F(SettingStoreTest, ReadsDefaultsForAbsentSettings) {
    // An absent key in a readable store does yield the default, unlike the unreadable store above.
    EXPECT_EQ(readIntSetting("persist.vendor.display.color_temperature", -1), -1);
    EXPECT_EQ(readBoolSetting("persist.vendor.display.reading_mode", true), true);
}

}  // namespace
}  // namespace aidl::vendor::display::output
