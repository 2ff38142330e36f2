// What displayoutputd relies on from any IDisplayConfig backend, checked against every instance
// the device declares. Each test leaves the display as it found it.

#include <android-base/properties.h>
#include <android-base/unique_fd.h>
#include <cutils/native_handle.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hidl/GtestPrinter.h>
#include <hidl/HidlSupport.h>
#include <hidl/ServiceManagement.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::android::sp;
using ::android::hardware::hidl_enum_range;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::vendor::display::config::V1_0::AuthorizedStatus;
using ::vendor::display::config::V1_0::Dataspace;
using ::vendor::display::config::V1_0::DisplayPortType;
using ::vendor::display::config::V1_0::EnhanceItem;
using ::vendor::display::config::V1_0::HdcpLevel;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::PixelFormat;
using ::vendor::display::config::V1_0::ScreenMargin;
using ::vendor::display::config::V1_0::SNRInfo;

// The display displayoutputd restores at start and every client names first.
constexpr int32_t kDisplay = 0;

// The setDisplayArgs commands displayoutputd sends.
constexpr int32_t kCmdOutputMode = 0;
constexpr int32_t kCmdSmartBacklight = 2;
constexpr int32_t kCmdColorTemperature = 3;
constexpr int32_t kColorTemperatureArg = 8;
constexpr int32_t kCmd3DMode = 4;
constexpr int32_t kCmdMargins = 5;
constexpr int32_t kCmdHdmiFullscreen = 6;
constexpr int32_t kHdmiFullscreenOff = 0;

template <typename E>
bool isEnumerator(E value) {
    const auto range = hidl_enum_range<E>();
    return std::find(range.begin(), range.end(), value) != range.end();
}

// A value near base that differs from current, so that a backend dropping it shows.
int32_t otherThan(int32_t current, int32_t base) {
    return current == base ? base + 5 : base;
}

// The colour-temperature command value displayoutputd derives from its persisted settings, the
// value the display holds after its start.
int32_t persistedColorTemperatureCommand() {
    int32_t temperature =
            android::base::GetIntProperty("persist.vendor.display.color_temperature", -1);
    if (temperature == -1) temperature = 25;
    const bool reading =
            android::base::GetBoolProperty("persist.vendor.display.reading_mode", false);
    // 32-bit arithmetic that wraps, as the service computes it.
    const auto wrapping = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    return reading ? wrapping(int64_t{wrapping(130LL * temperature) / 100} + 70)
                   : wrapping(2LL * temperature);
}

int32_t persistedSmartBacklight() {
    const int32_t value =
            android::base::GetIntProperty("persist.vendor.display.smart_backlight", -1);
    return value == -1 ? 0 : value;
}

class DisplayConfigHidlTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        mConfig = IDisplayConfig::getService(GetParam());
        ASSERT_NE(mConfig, nullptr) << "no IDisplayConfig/" << GetParam();
    }

    // The callback's values; *calls counts how often it came.
    void activeMode(int32_t* error, uint32_t* mode, int* calls) {
        *calls = 0;
        const Return<void> ret = mConfig->getActiveMode(kDisplay, [&](int32_t e, uint32_t m) {
            *error = e;
            *mode = m;
            ++*calls;
        });
        ASSERT_TRUE(ret.isOk()) << ret.description();
    }

    void supportedModes(std::vector<uint32_t>* modes) {
        const Return<void> ret = mConfig->getSupportedModes(
                kDisplay,
                [&](const hidl_vec<uint32_t>& list) { modes->assign(list.begin(), list.end()); });
        ASSERT_TRUE(ret.isOk()) << ret.description();
    }

    void screenMargin(ScreenMargin* margin) {
        const Return<void> ret = mConfig->getScreenMargin(
                kDisplay, [&](const ScreenMargin& received) { *margin = received; });
        ASSERT_TRUE(ret.isOk()) << ret.description();
    }

    void setScreenMargin(const ScreenMargin& margin) {
        const Return<int32_t> ret = mConfig->setScreenMargin(kDisplay, margin);
        ASSERT_TRUE(ret.isOk()) << ret.description();
        EXPECT_EQ(0, static_cast<int32_t>(ret)) << "setScreenMargin " << toString(margin);
    }

    void snrInfo(int32_t* error, SNRInfo* info) {
        const Return<void> ret = mConfig->getSNRInfo(kDisplay, [&](int32_t e, const SNRInfo& i) {
            *error = e;
            *info = i;
        });
        ASSERT_TRUE(ret.isOk()) << ret.description();
    }

    void setSnrInfo(const SNRInfo& info) {
        const Return<int32_t> ret = mConfig->setSNRInfo(kDisplay, info);
        ASSERT_TRUE(ret.isOk()) << ret.description();
        EXPECT_EQ(0, static_cast<int32_t>(ret)) << "setSNRInfo " << toString(info);
    }

    void enhance(EnhanceItem item, int32_t* value) {
        const Return<int32_t> ret = mConfig->getEnhanceComponent(kDisplay, item);
        ASSERT_TRUE(ret.isOk()) << ret.description();
        *value = ret;
    }

    void setEnhance(EnhanceItem item, int32_t value) {
        const Return<int32_t> ret = mConfig->setEnhanceComponent(kDisplay, item, value);
        ASSERT_TRUE(ret.isOk()) << ret.description();
        EXPECT_EQ(0, static_cast<int32_t>(ret))
                << "setEnhanceComponent " << toString(item) << " " << value;
    }

    // The service is still there after the calls before: none of them took it down.
    void expectAlive() {
        const Return<void> ping = mConfig->ping();
        EXPECT_TRUE(ping.isOk()) << ping.description();
    }

    sp<IDisplayConfig> mConfig;
};

// displayoutputd reads the mode through getActiveMode and checks it against the list with
// isSupportHdmiMode; setting it again is what a client does to re-apply it.
TEST_P(DisplayConfigHidlTest, ActiveModeIsSupported) {
    int32_t error = -1;
    uint32_t mode = 0;
    int calls = 0;
    ASSERT_NO_FATAL_FAILURE(activeMode(&error, &mode, &calls));
    ASSERT_EQ(1, calls) << "the getActiveMode callback must come exactly once";
    ASSERT_EQ(0, error) << "display 0 has no active mode";

    std::vector<uint32_t> modes;
    ASSERT_NO_FATAL_FAILURE(supportedModes(&modes));
    ASSERT_FALSE(modes.empty()) << "getSupportedModes lists no mode";
    EXPECT_NE(std::find(modes.begin(), modes.end(), mode), modes.end())
            << "active mode " << mode << " is not among the supported modes";

    const Return<int32_t> set = mConfig->setActiveMode(kDisplay, mode);
    ASSERT_TRUE(set.isOk()) << set.description();
    EXPECT_EQ(0, static_cast<int32_t>(set)) << "setActiveMode with the active mode " << mode;
}

TEST_P(DisplayConfigHidlTest, EnumGettersAnswerEnumerators) {
    const Return<DisplayPortType> port = mConfig->getDisplayPortType(kDisplay);
    ASSERT_TRUE(port.isOk()) << port.description();
    EXPECT_TRUE(isEnumerator(static_cast<DisplayPortType>(port)))
            << "getDisplayPortType: " << toString(static_cast<DisplayPortType>(port));

    const Return<PixelFormat> format = mConfig->getPixelFormat(kDisplay);
    ASSERT_TRUE(format.isOk()) << format.description();
    EXPECT_TRUE(isEnumerator(static_cast<PixelFormat>(format)))
            << "getPixelFormat: " << toString(static_cast<PixelFormat>(format));

    const Return<Dataspace> dataspace = mConfig->getDataspaceMode(kDisplay);
    ASSERT_TRUE(dataspace.isOk()) << dataspace.description();
    EXPECT_TRUE(isEnumerator(static_cast<Dataspace>(dataspace)))
            << "getDataspaceMode: " << toString(static_cast<Dataspace>(dataspace));

    const Return<HdcpLevel> hdcp = mConfig->getConnectedHdcpLevel();
    ASSERT_TRUE(hdcp.isOk()) << hdcp.description();
    EXPECT_TRUE(isEnumerator(static_cast<HdcpLevel>(hdcp)))
            << "getConnectedHdcpLevel: " << toString(static_cast<HdcpLevel>(hdcp));

    const Return<AuthorizedStatus> authorized = mConfig->getAuthorizedStatus();
    ASSERT_TRUE(authorized.isOk()) << authorized.description();
    EXPECT_TRUE(isEnumerator(static_cast<AuthorizedStatus>(authorized)))
            << "getAuthorizedStatus: " << toString(static_cast<AuthorizedStatus>(authorized));

    const Return<void> formats =
            mConfig->getSupportedPixelFormats(kDisplay, [](const hidl_vec<PixelFormat>& list) {
                for (PixelFormat entry : list) {
                    EXPECT_TRUE(isEnumerator(entry))
                            << "getSupportedPixelFormats: " << toString(entry);
                }
            });
    ASSERT_TRUE(formats.isOk()) << formats.description();
}

// The record has four fields: a backend that keeps or answers fewer shows as the fallback
// (100, 100, 100, 100) here, never as what was set.
TEST_P(DisplayConfigHidlTest, ScreenMarginRoundTrip) {
    ScreenMargin old{};
    ASSERT_NO_FATAL_FAILURE(screenMargin(&old));
    const ScreenMargin wanted{otherThan(old.margin0, 90), otherThan(old.margin1, 91),
                              otherThan(old.margin2, 92), otherThan(old.margin3, 93)};
    ASSERT_NO_FATAL_FAILURE(setScreenMargin(wanted));
    ScreenMargin read{};
    ASSERT_NO_FATAL_FAILURE(screenMargin(&read));
    EXPECT_EQ(toString(wanted), toString(read));

    ASSERT_NO_FATAL_FAILURE(setScreenMargin(old));
    ASSERT_NO_FATAL_FAILURE(screenMargin(&read));
    EXPECT_EQ(toString(old), toString(read)) << "the margins were not restored";
}

// Items 0 to 6 are the ones displayoutputd persists and restores at start.
TEST_P(DisplayConfigHidlTest, EnhanceComponentRoundTrip) {
    for (EnhanceItem item :
         {EnhanceItem::ENHANCE_MODE, EnhanceItem::ENHANCE_BRIGHT, EnhanceItem::ENHANCE_CONTRAST,
          EnhanceItem::ENHANCE_DENOISE, EnhanceItem::ENHANCE_DETAIL, EnhanceItem::ENHANCE_EDGE,
          EnhanceItem::ENHANCE_SATURATION}) {
        SCOPED_TRACE(toString(item));
        int32_t old = 0;
        ASSERT_NO_FATAL_FAILURE(enhance(item, &old));
        const int32_t wanted = otherThan(old, 40);
        ASSERT_NO_FATAL_FAILURE(setEnhance(item, wanted));
        int32_t read = 0;
        ASSERT_NO_FATAL_FAILURE(enhance(item, &read));
        EXPECT_EQ(wanted, read);

        ASSERT_NO_FATAL_FAILURE(setEnhance(item, old));
        ASSERT_NO_FATAL_FAILURE(enhance(item, &read));
        EXPECT_EQ(old, read) << "the value was not restored";
    }
}

TEST_P(DisplayConfigHidlTest, SNRInfoRoundTrip) {
    const Return<bool> supported = mConfig->supportedSNRSetting(kDisplay);
    ASSERT_TRUE(supported.isOk()) << supported.description();
    if (!supported) {
        GTEST_SKIP() << "display 0 has no noise-reduction settings";
    }

    int32_t error = -1;
    SNRInfo old{};
    ASSERT_NO_FATAL_FAILURE(snrInfo(&error, &old));
    ASSERT_EQ(0, error) << "getSNRInfo fails although supportedSNRSetting says yes";
    const SNRInfo wanted{old.featureMode, otherThan(old.strength1, 10),
                         otherThan(old.strength2, 20), otherThan(old.strength3, 30)};
    ASSERT_NO_FATAL_FAILURE(setSnrInfo(wanted));
    SNRInfo read{};
    ASSERT_NO_FATAL_FAILURE(snrInfo(&error, &read));
    EXPECT_EQ(0, error);
    EXPECT_EQ(toString(wanted), toString(read));

    ASSERT_NO_FATAL_FAILURE(setSnrInfo(old));
    ASSERT_NO_FATAL_FAILURE(snrInfo(&error, &read));
    EXPECT_EQ(toString(old), toString(read)) << "the settings were not restored";
}

// Every command displayoutputd sends, each with the value the display holds already where the
// interface can read it, else with the value displayoutputd sends after its start (HDMI
// full-screen off; smart backlight and colour temperature from the persisted settings). The
// backend may refuse any of them with a code; it must answer and stay up.
TEST_P(DisplayConfigHidlTest, SetDisplayArgsCommandsAnswer) {
    int32_t error = -1;
    uint32_t mode = 0;
    int calls = 0;
    ASSERT_NO_FATAL_FAILURE(activeMode(&error, &mode, &calls));
    const Return<int32_t> layer = mConfig->get3DLayerMode(kDisplay);
    ASSERT_TRUE(layer.isOk()) << layer.description();
    ScreenMargin margin{};
    ASSERT_NO_FATAL_FAILURE(screenMargin(&margin));
    const auto marginValue = static_cast<int32_t>((static_cast<uint32_t>(margin.margin0) << 16) |
                                                  static_cast<uint32_t>(margin.margin2));

    struct Command {
        int32_t cmd;
        int32_t arg;
        int32_t value;
    };
    const Command commands[] = {
            {kCmdOutputMode, static_cast<int32_t>(mode), 0},
            {kCmdSmartBacklight, 0, persistedSmartBacklight()},
            {kCmdColorTemperature, kColorTemperatureArg, persistedColorTemperatureCommand()},
            {kCmd3DMode, static_cast<int32_t>(layer), 0},
            {kCmdMargins, 0, marginValue},
            {kCmdHdmiFullscreen, 0, kHdmiFullscreenOff},
    };
    for (const Command& c : commands) {
        const Return<int32_t> ret = mConfig->setDisplayArgs(kDisplay, c.cmd, c.arg, c.value);
        EXPECT_TRUE(ret.isOk()) << "setDisplayArgs " << c.cmd << " " << c.arg << " " << c.value
                                << ": " << ret.description();
    }
    expectAlive();
    // The command carries two of the four margins; the record puts back all four.
    ASSERT_NO_FATAL_FAILURE(setScreenMargin(margin));
}

TEST_P(DisplayConfigHidlTest, DumpDebugInfoAnswers) {
    int calls = 0;
    const Return<void> ret = mConfig->dumpDebugInfo([&](const hidl_string&) { ++calls; });
    ASSERT_TRUE(ret.isOk()) << ret.description();
    EXPECT_EQ(1, calls) << "the dumpDebugInfo callback must come exactly once";
}

// The interface has no e-ink getters, so these go with neutral values: mode 0, empty regions,
// no forced refresh, and a buffer the backend may keep a duplicate of (/dev/null).
TEST_P(DisplayConfigHidlTest, EinkOperationsAnswer) {
    const auto check = [](const Return<int32_t>& ret, const char* name) {
        EXPECT_TRUE(ret.isOk()) << name << ": " << ret.description();
    };
    check(mConfig->setEinkMode(0), "setEinkMode");
    check(mConfig->updateEinkRegion(0, 0, 0, 0), "updateEinkRegion");
    check(mConfig->setEinkUpdateArea(0, 0, 0, 0), "setEinkUpdateArea");
    check(mConfig->forceEinkRefresh(false), "forceEinkRefresh");

    android::base::unique_fd buffer(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(buffer.get(), 0);
    native_handle_t* handle = native_handle_create(1, 0);
    ASSERT_NE(handle, nullptr);
    handle->data[0] = buffer.get();
    check(mConfig->setEinkBufferFd(hidl_handle(handle)), "setEinkBufferFd");
    native_handle_delete(handle);  // the descriptor stays buffer's to close
    expectAlive();
}

// Calls arrive on several binder threads at once; each must answer as it would alone.
TEST_P(DisplayConfigHidlTest, ConcurrentCallsAnswerAlike) {
    const Return<DisplayPortType> port = mConfig->getDisplayPortType(kDisplay);
    ASSERT_TRUE(port.isOk()) << port.description();
    ScreenMargin margin{};
    ASSERT_NO_FATAL_FAILURE(screenMargin(&margin));
    const DisplayPortType expectedPort = port;

    constexpr int kThreads = 4;
    constexpr int kCalls = 50;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                const Return<DisplayPortType> p = mConfig->getDisplayPortType(kDisplay);
                ScreenMargin m{};
                const Return<void> r = mConfig->getScreenMargin(
                        kDisplay, [&](const ScreenMargin& received) { m = received; });
                if (!p.isOk() || !r.isOk() || static_cast<DisplayPortType>(p) != expectedPort ||
                    !(m == margin)) {
                    ++mismatches[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, mismatches[static_cast<size_t>(t)]) << "thread " << t;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DisplayConfigHidlTest);
INSTANTIATE_TEST_SUITE_P(
        PerInstance, DisplayConfigHidlTest,
        testing::ValuesIn(android::hardware::getAllHalInstanceNames(IDisplayConfig::descriptor)),
        android::hardware::PrintInstanceNameToString);

}  // namespace
