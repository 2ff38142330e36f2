#include "DisplayOutputManagerService.h"

#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "MockDisplayConfig.h"
#include "ServiceFixture.h"
#include "UnreadableKey.h"

namespace servicetest {
namespace {

using hal::EnhanceItem;
using ::testing::_;
using ::testing::AnyNumber;
using ::testing::ElementsAre;
using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Return;
using ::testing::StrictMock;

using StrictHal = ScopedMockDisplayConfig<StrictMock<MockDisplayConfig>>;
using ServiceStartTest = ServiceFixture;
using DebugSwitchTest = ServiceFixture;

constexpr char kStarted[] = "DisplayOutputManagerService is started";
constexpr char kVersion[] = "DisplayOutputManagerService current version V2.2.0";

// The service-held picture settings as the getters answer them.
void expectPictureFields(DisplayOutputManagerService& service, int32_t colorTemperature,
                         int32_t smartBacklight, bool readingMode) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
    // failure recorded.
    int32_t value = 0;
    ASSERT_TRUE(service.getColorTemperature(0, &value).isOk());
    EXPECT_EQ(value, colorTemperature);
    ASSERT_TRUE(service.getSmartBacklight(0, &value).isOk());
    EXPECT_EQ(value, smartBacklight);
    // Starts as the opposite of the expected answer, so a getter that writes nothing cannot pass.
    bool on = !readingMode;
    ASSERT_TRUE(service.getReadingMode(0, &on).isOk());
    EXPECT_EQ(on, readingMode);
}

// The restore with nothing persisted.
void expectDefaultRestore(StrictMock<MockDisplayConfig>& mock) {
    // Expectations made while this object lives must be met in the order written, even though the
    // calls come after the helper has returned.
    InSequence order;
    EXPECT_CALL(mock, setEnhanceComponent(0, EnhanceItem::ENHANCE_BRIGHT, 50));
    EXPECT_CALL(mock, setEnhanceComponent(0, EnhanceItem::ENHANCE_CONTRAST, 50));
    EXPECT_CALL(mock, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 50));
    // 50 goes out in the tests where reading mode is not on. It is not derived from the default
    // color temperature of 25, which the reading mode formula would turn into (130 * 25) / 100 +
    // 70 = 102.
    EXPECT_CALL(mock, setDisplayArgs(0, 3, 8, 50));
}

struct PlatformCase {
    const char* name;
    const char* characteristics;  // null: the property is not set
    bool tv;
};

void PrintTo(const PlatformCase& c, std::ostream* os) {
    *os << c.name;
}

class PlatformRuleTest : public ServiceFixture,
                         public ::testing::WithParamInterface<PlatformCase> {};

// The property is compared whole and with its case: "TV", "tv,foo" and " tv" all count as the
// default platform and get the restore.
TEST_P(PlatformRuleTest, OnlyExactTvOrTavrinSkipsTheRestore) {
    const PlatformCase& c = GetParam();
    if (c.characteristics != nullptr) setProperty("ro.build.characteristics", c.characteristics);
    StrictHal hal;
    // On a TV nothing is expected, so a single HAL call during the start fails the case.
    if (!c.tv) expectDefaultRestore(*hal);

    auto service = startService();

    EXPECT_THAT(infoLines(), ElementsAre(kStarted, kVersion,
                                         c.tv ? "platform is tavrin" : "platform is default"));
    EXPECT_THAT(errorLines(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Characteristics, PlatformRuleTest,
                         ::testing::Values(PlatformCase{"tv", "tv", true},
                                           PlatformCase{"tavrin", "tavrin", true},
                                           PlatformCase{"UpperCaseTv", "TV", false},
                                           PlatformCase{"ListWithTv", "tv,foo", false},
                                           PlatformCase{"LeadingBlank", " tv", false},
                                           PlatformCase{"Phone", "phone", false},
                                           PlatformCase{"Absent", nullptr, false}),
                         [](const ::testing::TestParamInfo<PlatformCase>& info) {
                             // GoogleTest builds the test name from this text, so it has to be
                             // unique and made of letters, digits or underscores.
                             return info.param.name;
                         });

TEST_F(ServiceStartTest, StartWithoutHalLogsErrorAndDetectsNoPlatform) {
    setProperty("ro.build.characteristics", "tv");

    auto service = startService();

    // No platform line follows the version: without a HAL the start does not report one.
    EXPECT_THAT(infoLines(), ElementsAre(kStarted, kVersion));
    EXPECT_THAT(errorLines(), ElementsAre("failed to get hwcomposer service"));

    // The "tv" property is ignored: the service behaves as a non-TV platform, which keeps the
    // HDMI full-screen flag itself.
    int32_t result = 0;
    // Without a HAL the call answers -1, yet the flag is kept and the getter below returns it.
    ASSERT_TRUE(service->setHdmiFullscreen(0, true, &result).isOk());
    EXPECT_EQ(result, -1);
    bool fullscreen = false;
    ASSERT_TRUE(service->getHdmiFullscreen(0, &fullscreen).isOk());
    EXPECT_TRUE(fullscreen);
}

// The registry directories opened while fn runs: each lookup of a service opens its registry.
template <typename Fn>
int registryOpensDuring(const std::string& registry, Fn fn) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    // Closes too: inotify folds an event into an identical one still unread before it.
    if (inotify_add_watch(fd, registry.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
        close(fd);
        return -1;
    }
    fn();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) != 0 && event->len == 0) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(fd);
    return opens;
}

// The one attempt: with no HAL there, the constructor looks it up exactly as often as one lookup
// does, however short the runtime's wait.
TEST_F(ServiceStartTest, StartWithoutHalLooksTheHalUpOnce) {
    const int oneLookup = registryOpensDuring(mDirs.serviceDir(), [] {
        EXPECT_EQ(hal::IDisplayConfig::getService("default", false), nullptr);
    });
    ASSERT_GT(oneLookup, 0);
    std::shared_ptr<DisplayOutputManagerService> service;

    const int atStart = registryOpensDuring(mDirs.serviceDir(), [&] { service = startService(); });

    EXPECT_EQ(atStart, oneLookup);
    EXPECT_THAT(errorLines(), ElementsAre("failed to get hwcomposer service"));
}

TEST_F(ServiceStartTest, StartWithoutHalRestoresNothing) {
    // Each stored value differs from the default checked below, 40 against 25, 1 against false and
    // 7 against 0, so a restore would show.
    setProperty("persist.vendor.display.color_temperature", "40");
    setProperty("persist.vendor.display.reading_mode", "1");
    setProperty("persist.vendor.display.smart_backlight", "7");

    auto service = startService();

    int32_t temperature = 0;
    ASSERT_TRUE(service->getColorTemperature(0, &temperature).isOk());
    EXPECT_EQ(temperature, 25);
    bool reading = true;
    ASSERT_TRUE(service->getReadingMode(0, &reading).isOk());
    EXPECT_FALSE(reading);
    int32_t backlight = -1;
    ASSERT_TRUE(service->getSmartBacklight(0, &backlight).isOk());
    EXPECT_EQ(backlight, 0);
}

TEST_F(ServiceStartTest, TvPlatformRestoresNothing) {
    setProperty("ro.build.characteristics", "tv");
    setProperty("persist.vendor.display.enhance_bright", "60");
    setProperty("persist.vendor.display.color_temperature", "40");
    setProperty("persist.vendor.display.reading_mode", "1");
    setProperty("persist.vendor.display.smart_backlight", "7");
    // No expectation is set, so the restore must not send even the stored brightness of 60.
    StrictHal hal;

    auto service = startService();

    expectPictureFields(*service, 25, 0, false);
}

// Lifecycle, DEBUG and ERROR lines all go out under the process's default tag, each at its own
// priority and in the order written.
TEST_F(ServiceStartTest, LinesCarryTheDefaultTagAndTheirPriority) {
    // A null tag makes liblog fill in the process default, which the probe line reveals. The line
    // is then cleared so that it does not count among the service's own.
    __android_log_print(ANDROID_LOG_INFO, nullptr, "probe");
    ASSERT_FALSE(mLogs.lines().empty());
    const std::string tag = mLogs.lines().front().tag;
    ASSERT_FALSE(tag.empty());
    clearLogs();

    auto service = startService();
    ASSERT_TRUE(service->debug(true).isOk());
    int32_t result = 0;
    // With no HAL this one call yields both a DEBUG and an ERROR line, while the returned status
    // stays ok.
    ASSERT_TRUE(service->setDisplayOutput(0, 0x0105, &result).isOk());
    ASSERT_TRUE(service->debug(false).isOk());
    // Destroying the service writes the exit line, so it must happen before the lines are
    // collected.
    service.reset();

    std::vector<std::string> lines;
    for (const auto& line : mLogs.lines()) {
        lines.push_back(std::to_string(line.priority) + " " + line.tag + ": " + line.message);
    }
    // Builds the same text form as the loop above: an INFO line, priority 4, reads "4 tag: debug :
    // 1" with the probed tag in place.
    const auto at = [&tag](int priority, const std::string& message) {
        return std::to_string(priority) + " " + tag + ": " + message;
    };
    EXPECT_THAT(lines,
                ElementsAre(at(ANDROID_LOG_INFO, kStarted), at(ANDROID_LOG_INFO, kVersion),
                            at(ANDROID_LOG_ERROR, "failed to get hwcomposer service"),
                            at(ANDROID_LOG_INFO, "debug : 1"), at(ANDROID_LOG_DEBUG, "debug:open"),
                            at(ANDROID_LOG_DEBUG, "_getType type=DISPLAY_PORT_NONE"),
                            at(ANDROID_LOG_ERROR, "setDisplayOutput: device type error"),
                            at(ANDROID_LOG_INFO, "debug : 0"), at(ANDROID_LOG_DEBUG, "debug:close"),
                            at(ANDROID_LOG_INFO, "DisplayOutputManagerService exit")));
}

using RestoreTest = ServiceFixture;

TEST_F(RestoreTest, RestoreWithoutPropertiesSendsDefaultsOnly) {
    StrictHal hal;
    // No ENHANCE_MODE and no smart backlight call is expected: these two have no default to send.
    expectDefaultRestore(*hal);

    auto service = startService();

    expectPictureFields(*service, 25, 0, false);
}

TEST_F(RestoreTest, RestoreSendsPersistedValuesInOrder) {
    setProperty("persist.vendor.display.enhance_mode", "3");
    setProperty("persist.vendor.display.enhance_bright", "60");
    setProperty("persist.vendor.display.enhance_contrast", "-40");
    setProperty("persist.vendor.display.enhance_saturation", "70");
    setProperty("persist.vendor.display.color_temperature", "40");
    setProperty("persist.vendor.display.reading_mode", "1");
    setProperty("persist.vendor.display.smart_backlight", "7");
    // Never applied at start.
    setProperty("persist.vendor.display.enhance_denoise", "11");
    setProperty("persist.vendor.display.enhance_detail", "12");
    setProperty("persist.vendor.display.enhance_edge", "13");
    setProperty("persist.vendor.display.blackwhite_mode", "1");

    StrictHal hal;
    {
        InSequence order;
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_MODE, 3));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_BRIGHT, 60));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_CONTRAST, -40));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 70));
        // Reading mode is on, so the value comes from the stored color temperature: (130 * 40) /
        // 100 + 70 = 122.
        EXPECT_CALL(*hal, setDisplayArgs(0, 3, 8, 122));
        EXPECT_CALL(*hal, setDisplayArgs(0, 2, 0, 7));
    }

    auto service = startService();

    expectPictureFields(*service, 40, 7, true);
    bool on = true;
    ASSERT_TRUE(service->getBlackWhiteMode(0, &on).isOk());
    // The stored black-white flag of 1 is not applied at start, so the getter still answers false.
    EXPECT_FALSE(on);
}

// -1 marks a missing value, so the mode and the backlight are not sent at all and the color
// temperature stays 25.
TEST_F(RestoreTest, RestoreTreatsMinusOneAsAbsent) {
    setProperty("persist.vendor.display.enhance_mode", "-1");
    setProperty("persist.vendor.display.color_temperature", "-1");
    setProperty("persist.vendor.display.smart_backlight", "-1");
    StrictHal hal;
    expectDefaultRestore(*hal);

    auto service = startService();

    int32_t value = 0;
    ASSERT_TRUE(service->getColorTemperature(0, &value).isOk());
    EXPECT_EQ(value, 25);
    ASSERT_TRUE(service->getSmartBacklight(0, &value).isOk());
    EXPECT_EQ(value, 0);
}

// Text that does not parse as a whole counts as missing. 2147483648 and -2147483649 lie one beyond
// each end of the 32-bit range, 40x has a trailing letter and 2 is not taken as a boolean.
TEST_F(RestoreTest, RestoreFallsBackOnGarbageAndOutOfRangeText) {
    setProperty("persist.vendor.display.enhance_mode", "three");
    setProperty("persist.vendor.display.enhance_bright", "abc");
    setProperty("persist.vendor.display.enhance_contrast", "2147483648");
    setProperty("persist.vendor.display.enhance_saturation", "-2147483649");
    setProperty("persist.vendor.display.color_temperature", "40x");
    setProperty("persist.vendor.display.reading_mode", "2");
    setProperty("persist.vendor.display.smart_backlight", "seven");
    StrictHal hal;
    expectDefaultRestore(*hal);

    auto service = startService();

    int32_t value = 0;
    ASSERT_TRUE(service->getSmartBacklight(0, &value).isOk());
    EXPECT_EQ(value, 0);
}

TEST_F(RestoreTest, RestoreTakesEveryThirtyTwoBitForm) {
    // Only -1 stands for an absent mode.
    setProperty("persist.vendor.display.enhance_mode", "-2");
    setProperty("persist.vendor.display.enhance_bright", "2147483647");
    setProperty("persist.vendor.display.enhance_contrast", "-2147483648");
    // The 0x prefix is read as hexadecimal, so 16 is sent.
    setProperty("persist.vendor.display.enhance_saturation", "0x10");
    setProperty("persist.vendor.display.color_temperature", "-2");
    // "true" turns reading mode on just as "1" does, so the color temperature formula applies
    // below.
    setProperty("persist.vendor.display.reading_mode", "true");
    setProperty("persist.vendor.display.smart_backlight", "0");
    StrictHal hal;
    {
        InSequence order;
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_MODE, -2));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_BRIGHT, 2147483647));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_CONTRAST,
                                              std::numeric_limits<int32_t>::min()));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 16));
        // (130 * -2) / 100 + 70, truncated toward zero.
        EXPECT_CALL(*hal, setDisplayArgs(0, 3, 8, 68));
        // A stored 0 is a value and is sent, whereas an absent backlight gets no call.
        EXPECT_CALL(*hal, setDisplayArgs(0, 2, 0, 0));
    }

    auto service = startService();
}

// The store becomes unreadable in the middle of the restore: every key it can no longer read is
// skipped, never replaced by its default, and each is named in an ERROR line.
TEST_F(RestoreTest, RestoreSkipsWhatItCannotReadInsteadOfPushingDefaults) {
    setProperty("persist.vendor.display.enhance_mode", "3");
    setProperty("persist.vendor.display.enhance_bright", "60");
    setProperty("persist.vendor.display.color_temperature", "40");
    setProperty("persist.vendor.display.smart_backlight", "7");
    StrictHal hal;
    // The action runs inside the restore, after the mode was read and before the brightness is, so
    // this is the last key that gets through.
    EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_MODE, 3)).WillOnce([&](auto...) {
        // Opened to everyone: the store refuses it from here on.
        chmod(mDirs.propertyDir().c_str(), 0777);
        return 0;
    });

    auto service = startService();

    // 40 and 7 are in the store, but the fields keep their start values because the reads failed.
    expectPictureFields(*service, 25, 0, false);
    const std::string reason = ": Permission denied";
    // The refusal line stands once for six failed reads, while each of the six keys has its own
    // line after it.
    EXPECT_THAT(errorLines(),
                ElementsAre("property store: refusing " + mDirs.propertyDir() +
                                    ": it is writable by group or others (mode 0777)",
                            "failed to read persist.vendor.display.enhance_bright" + reason,
                            "failed to read persist.vendor.display.enhance_contrast" + reason,
                            "failed to read persist.vendor.display.enhance_saturation" + reason,
                            "failed to read persist.vendor.display.color_temperature" + reason,
                            "failed to read persist.vendor.display.reading_mode" + reason,
                            "failed to read persist.vendor.display.smart_backlight" + reason));
}

// Without the platform known the restore could push what a TV never restores: it is skipped.
TEST_F(RestoreTest, UnreadablePlatformSkipsTheRestore) {
    setProperty("persist.vendor.display.enhance_bright", "60");
    // Opened to everyone: the store is refused.
    ASSERT_EQ(chmod(mDirs.propertyDir().c_str(), 0777), 0);
    // With no expectation set, the strict mock proves that neither the stored 60 nor a default was
    // sent.
    StrictHal hal;

    auto service = startService();

    expectPictureFields(*service, 25, 0, false);
    // The log names the default platform even though the property could not be read, so this line
    // does not show that a restore ran.
    EXPECT_THAT(infoLines(), ElementsAre(kStarted, kVersion, "platform is default"));
    EXPECT_THAT(errorLines(), ::testing::Contains("failed to read ro.build.characteristics: "
                                                  "Permission denied"));
}

// Only the platform key is unreadable and every other key reads: the restore is still skipped.
TEST_F(RestoreTest, UnreadablePlatformKeyAloneSkipsTheRestore) {
    setProperty("ro.build.characteristics", "phone");
    setProperty("persist.vendor.display.enhance_bright", "60");
    setProperty("persist.vendor.display.smart_backlight", "7");
    StrictHal hal;
    UnreadableKey unreadable("ro.build.characteristics");

    auto service = startService();

    expectPictureFields(*service, 25, 0, false);
    EXPECT_THAT(infoLines(), ElementsAre(kStarted, kVersion, "platform is default"));
    EXPECT_THAT(errorLines(), ElementsAre("failed to read ro.build.characteristics: "
                                          "Input/output error"));
}

// Only -1 stands for an absent smart backlight; other negative values are restored like any.
TEST_F(RestoreTest, RestoreSendsNegativeSmartBacklightOtherThanMinusOne) {
    setProperty("persist.vendor.display.smart_backlight", "-2");
    StrictHal hal;
    {
        InSequence order;
        expectDefaultRestore(*hal);
        EXPECT_CALL(*hal, setDisplayArgs(0, 2, 0, -2));
    }

    auto service = startService();

    expectPictureFields(*service, 25, -2, false);
}

TEST_F(RestoreTest, RestoreGoesOnAfterHalErrors) {
    setProperty("persist.vendor.display.enhance_mode", "2");
    setProperty("persist.vendor.display.smart_backlight", "9");
    StrictHal hal;
    {
        InSequence order;
        // The codes are both negative and positive; neither kind ends the restore, and the next
        // call is still expected.
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_MODE, 2)).WillOnce(Return(-5));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_BRIGHT, 50))
                .WillOnce(Return(1));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_CONTRAST, 50))
                .WillOnce(Return(-1));
        EXPECT_CALL(*hal, setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, 50))
                .WillOnce(Return(7));
        EXPECT_CALL(*hal, setDisplayArgs(0, 3, 8, 50)).WillOnce(Return(-22));
        EXPECT_CALL(*hal, setDisplayArgs(0, 2, 0, 9)).WillOnce(Return(3));
    }

    auto service = startService();

    // The restore logs nothing of its own and writes no property back.
    EXPECT_THAT(debugLines(), IsEmpty());
    EXPECT_THAT(infoLines(), ElementsAre(kStarted, kVersion, "platform is default"));
    int32_t value = 0;
    ASSERT_TRUE(service->getSmartBacklight(0, &value).isOk());
    // The backlight is 9 though the HAL answered its call with 3: the field follows the stored
    // value, not the result.
    EXPECT_EQ(value, 9);
    // The 50 sent to the HAL was a default and must not turn up as a stored value.
    EXPECT_EQ(property("persist.vendor.display.enhance_bright"), "");
}

TEST_F(DebugSwitchTest, DebugLogsTheSwitchWhateverItHolds) {
    auto service = startService();
    clearLogs();

    ASSERT_TRUE(service->debug(true).isOk());
    EXPECT_THAT(infoLines(), ElementsAre("debug : 1"));
    EXPECT_THAT(debugLines(), ElementsAre("debug:open"));

    clearLogs();
    ASSERT_TRUE(service->debug(false).isOk());
    EXPECT_THAT(infoLines(), ElementsAre("debug : 0"));
    EXPECT_THAT(debugLines(), ElementsAre("debug:close"));

    clearLogs();
    // Switching off twice logs again; the line reports the request, not a change of state.
    ASSERT_TRUE(service->debug(false).isOk());
    EXPECT_THAT(debugLines(), ElementsAre("debug:close"));
}

TEST_F(DebugSwitchTest, OperationsWriteDebugLinesOnlyWhileSwitchedOn) {
    auto service = startService();
    int32_t value = 0;

    clearLogs();
    ASSERT_TRUE(service->getSmartBacklight(4, &value).isOk());
    EXPECT_THAT(debugLines(), IsEmpty());

    ASSERT_TRUE(service->debug(true).isOk());
    // debug(true) has just written debug:open, which would otherwise be counted with the getter's
    // line.
    clearLogs();
    ASSERT_TRUE(service->getSmartBacklight(4, &value).isOk());
    EXPECT_THAT(debugLines(), ElementsAre("getSmartBacklight display=4 value=0"));

    ASSERT_TRUE(service->debug(false).isOk());
    clearLogs();
    ASSERT_TRUE(service->getSmartBacklight(4, &value).isOk());
    EXPECT_THAT(debugLines(), IsEmpty());
}

TEST_F(ServiceStartTest, DestructionLogsExit) {
    auto service = startService();
    clearLogs();

    service.reset();

    EXPECT_THAT(infoLines(), ElementsAre("DisplayOutputManagerService exit"));
}

}  // namespace
}  // namespace servicetest
