// What a system app relies on from IDisplayOutputManager, checked against every instance the
// device declares. The answers differ between a TV platform and any other (ro.build.
// characteristics), as the service's do. Each test restores every setting it changed.

#include <aidl/Gtest.h>
#include <aidl/Vintf.h>
#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android-base/properties.h>
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;

// Runs the same tests once per declared instance: SetUp fetches the service and finds out which
// platform this is, and the tests call the service through ask, which turns a call into its result
// and records a failed binder status. A round trip reads the present value, writes another where
// the platform allows one, reads it back, then writes the old value and compares again. The fatal
// checks and skips in test bodies come before the first write, while later checks are EXPECTs, so
// a mismatch does not keep the restore from running. The tests change the device's live settings
// and would disturb each other if run in parallel.
constexpr int32_t kDisplay = 0;
// The service's own failure: no HAL, a refused request, a setting the platform does not offer.
constexpr int32_t kRefused = -1;
// The item that black-white mode holds at 0; the enhancement round trip leaves it out while that
// mode is on.
constexpr int32_t kEnhanceSaturation = 6;
// Items 0 to 6 (mode to saturation) are the ones the service persists.
constexpr int32_t kPersistedEnhanceItems = 7;
// The value the service sends when black-white mode goes off and no saturation is persisted.
constexpr int32_t kDefaultSaturation = 50;

// The enumerators of the display configuration HAL's enums, as the service hands them out.
const std::vector<int32_t> kPortTypes = {0, 1, 2, 4, 8};
// These are counts, used as exclusive upper bounds: 6 admits 0 to 5. Port types have gaps between
// their values, so they are listed instead.
constexpr int32_t kPixelFormats = 6;  // PIXEL_FORMAT_AUTO to PIXEL_FORMAT_NUM
constexpr int32_t kDataspaces = 6;    // DATASPACE_MODE_AUTO to DATASPACE_MODE_NUM
constexpr int32_t kHdcpLevels = 7;    // HDCP_UNKNOWN to HDCP_NO_OUTPUT
constexpr int32_t kAuthorized = 3;    // ERROR, UN_AUTHORIZED, AUTHORIZED

// A value near base that differs from current, so that a dropped value shows.
int32_t otherThan(int32_t current, int32_t base) {
    // With base 40, a current value of 40 gives 45 and 50 gives 40. Both base and base + 5 must
    // therefore be values the setting accepts.
    return current == base ? base + 5 : base;
}

bool contains(const std::vector<int32_t>& values, int32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class DisplayOutputManagerAidlTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        // Waits for the service to register. The SpAIBinder takes over the returned reference and
        // releases it.
        ndk::SpAIBinder binder(AServiceManager_waitForService(GetParam().c_str()));
        mService = IDisplayOutputManager::fromBinder(binder);
        // A fatal failure in SetUp makes gtest leave out the test body, so the tests can use
        // mService without a null check.
        ASSERT_NE(mService, nullptr) << "no " << GetParam();
        const std::string kind = android::base::GetProperty("ro.build.characteristics", "");
        // The whole property is compared: an unset one, or a list such as "tv,nosdcard", counts as
        // another platform.
        mTv = kind == "tv" || kind == "tavrin";
    }

    // The result of one call whose binder status must be OK; args are those before the result.
    template <typename R, typename... Params, typename... Args>
    R ask(ndk::ScopedAStatus (IDisplayOutputManager::*method)(Params...), Args... args) {
        // Value-initialized, so that a failed call yields 0, false or an empty container instead
        // of garbage; the test goes on after the failed EXPECT.
        R result{};
        // The generated methods return the status and write their result through a last pointer.
        // Params come from the method and Args from the call, deduced apart, so a plain literal
        // may be passed where the two types differ.
        const ndk::ScopedAStatus status = (mService.get()->*method)(args..., &result);
        // This cannot be an ASSERT, which returns without a value and so needs a void function.
        EXPECT_TRUE(status.isOk()) << status.getDescription();
        return result;
    }

    int32_t enhance(int32_t item) {
        return ask<int32_t>(&IDisplayOutputManager::getEnhanceComponent, kDisplay, item);
    }
    // Answers 0 when the value was taken and kRefused when it was not; callers check it, since a
    // refusal still has an OK binder status.
    int32_t setEnhance(int32_t item, int32_t value) {
        return ask<int32_t>(&IDisplayOutputManager::setEnhanceComponent, kDisplay, item, value);
    }
    // Four values on a TV platform and two elsewhere, so check the size before indexing.
    std::vector<int32_t> margin() {
        return ask<std::vector<int32_t>>(&IDisplayOutputManager::getDisplayMargin, kDisplay);
    }
    // On a TV platform first sets both margins of the first pair and second both of the second.
    int32_t setMargin(int32_t first, int32_t second) {
        return ask<int32_t>(&IDisplayOutputManager::setDisplayMargin, kDisplay, first, second);
    }
    std::vector<int32_t> supportedModes() {
        return ask<std::vector<int32_t>>(&IDisplayOutputManager::getSupportModes, kDisplay, 0);
    }
    bool blackWhite() { return ask<bool>(&IDisplayOutputManager::getBlackWhiteMode, kDisplay); }

    std::shared_ptr<IDisplayOutputManager> mService;
    // Written by SetUp before each test body; it selects the expected answers wherever the
    // platforms differ.
    bool mTv = false;
};

TEST_P(DisplayOutputManagerAidlTest, InterfaceVersionAndHash) {
    const int32_t version = IDisplayOutputManager::version;
    // Pins the version these tests are written for. The next checks hold the running service to
    // the same version and hash, so one built from another revision of the interface fails here.
    EXPECT_EQ(2, version);
    EXPECT_EQ(version, ask<int32_t>(&IDisplayOutputManager::getInterfaceVersion));
    EXPECT_EQ(IDisplayOutputManager::hash,
              ask<std::string>(&IDisplayOutputManager::getInterfaceHash));
}

// The output value is the port type in bits 8-15 and the HAL's active mode in bits 0-7.
TEST_P(DisplayOutputManagerAidlTest, DisplayOutputMatchesTypeAndMode) {
    const int32_t output = ask<int32_t>(&IDisplayOutputManager::getDisplayOutput, kDisplay);
    const int32_t type = ask<int32_t>(&IDisplayOutputManager::getDisplayOutputType, kDisplay);
    // Also catches a negative answer: kRefused shifted right by 16 is still -1, not 0.
    EXPECT_EQ(0, output >> 16) << "getDisplayOutput " << output;
    // For an output of 0x0105 the type byte is 1 and the mode byte 5. The type is masked too,
    // because the output has room for just its low byte.
    EXPECT_EQ(type & 0xFF, (output >> 8) & 0xFF) << "getDisplayOutput " << output;
    // Elsewhere the mode getter answers the mode last requested, not the HAL's.
    if (mTv) {
        const int32_t mode = ask<int32_t>(&IDisplayOutputManager::getDisplayOutputMode, kDisplay);
        EXPECT_EQ(mode & 0xFF, output & 0xFF) << "getDisplayOutput " << output;
    }
}

TEST_P(DisplayOutputManagerAidlTest, ActiveModeIsSupported) {
    const std::vector<int32_t> modes = supportedModes();
    // Fatal, because an empty list would make the search below fail with a misleading message.
    ASSERT_FALSE(modes.empty()) << "getSupportModes lists no mode";
    const int32_t output = ask<int32_t>(&IDisplayOutputManager::getDisplayOutput, kDisplay);
    // A mode byte of 0xFF stands for no active mode. An answer of kRefused has the same low byte
    // and stops here as well.
    ASSERT_NE(0xFF, output & 0xFF) << "display 0 has no active mode";
    // The output value carries 8 bits of the mode, so only low bytes can be compared; a supported
    // mode 0x105 would match an active byte of 5.
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(),
                            [&](int32_t m) { return (m & 0xFF) == (output & 0xFF); }))
            << "the active mode's byte " << (output & 0xFF) << " is that of no supported mode";
    // On a TV platform the mode getter gives the full active mode, so the exact value can be
    // looked up in the list.
    if (mTv) {
        const int32_t mode = ask<int32_t>(&IDisplayOutputManager::getDisplayOutputMode, kDisplay);
        EXPECT_TRUE(contains(modes, mode)) << "active mode " << mode << " is not supported";
        EXPECT_TRUE(ask<bool>(&IDisplayOutputManager::isSupportHdmiMode, kDisplay, mode));
    }
}

TEST_P(DisplayOutputManagerAidlTest, OutputModeRoundTrip) {
    const std::vector<int32_t> modes = supportedModes();
    // Saved besides the mode because, off TV, the mode getter does not tell what the HAL is
    // showing; the two values are restored separately.
    const int32_t output = ask<int32_t>(&IDisplayOutputManager::getDisplayOutput, kDisplay);
    const int32_t old = ask<int32_t>(&IDisplayOutputManager::getDisplayOutputMode, kDisplay);
    // Picks the first mode that differs from the getter's answer. Off TV that may be the one the
    // HAL already has active, since the answer is the mode last requested.
    const auto other = std::find_if(modes.begin(), modes.end(), [&](int32_t m) { return m != old; });
    if (other == modes.end()) {
        GTEST_SKIP() << "no second supported mode to switch to";
    }

    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setDisplayOutputMode, kDisplay, *other));
    EXPECT_EQ(*other, ask<int32_t>(&IDisplayOutputManager::getDisplayOutputMode, kDisplay));

    const int32_t restored =
            ask<int32_t>(&IDisplayOutputManager::setDisplayOutputMode, kDisplay, old);
    // Elsewhere the old value may be one the HAL refuses, so the result of the call is left
    // unchecked; the getter must still answer the old mode afterwards.
    if (mTv) {
        EXPECT_EQ(0, restored);
    }
    EXPECT_EQ(old, ask<int32_t>(&IDisplayOutputManager::getDisplayOutputMode, kDisplay));
    // Elsewhere the mode kept by the service need not be one the HAL takes: put the HAL's own
    // active mode back through the output value, which carries the low 8 bits of a mode.
    if (ask<int32_t>(&IDisplayOutputManager::getDisplayOutput, kDisplay) != output) {
        EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setDisplayOutput, kDisplay, output));
    }
    EXPECT_EQ(output, ask<int32_t>(&IDisplayOutputManager::getDisplayOutput, kDisplay));
}

TEST_P(DisplayOutputManagerAidlTest, PixelFormatAndDataspaceRoundTrip) {
    const int32_t format =
            ask<int32_t>(&IDisplayOutputManager::getDisplayOutputPixelFormat, kDisplay);
    // Writes back the value just read, as no list of other acceptable formats is at hand. This
    // shows that the setter takes what the getter answers and that the value survives, not that a
    // change works.
    EXPECT_EQ(0,
              ask<int32_t>(&IDisplayOutputManager::setDisplayOutputPixelFormat, kDisplay, format));
    EXPECT_EQ(format, ask<int32_t>(&IDisplayOutputManager::getDisplayOutputPixelFormat, kDisplay));

    const int32_t dataspace =
            ask<int32_t>(&IDisplayOutputManager::getDisplayOutputDataspaceMode, kDisplay);
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setDisplayOutputDataspaceMode, kDisplay,
                              dataspace));
    EXPECT_EQ(dataspace,
              ask<int32_t>(&IDisplayOutputManager::getDisplayOutputDataspaceMode, kDisplay));
}

TEST_P(DisplayOutputManagerAidlTest, HdmiFullscreenRoundTrip) {
    const bool old = ask<bool>(&IDisplayOutputManager::getHdmiFullscreen, kDisplay);
    // A TV platform does not offer this setting: the getter says false, and a refused attempt to
    // switch it on must leave it so.
    if (mTv) {
        EXPECT_FALSE(old);
        EXPECT_EQ(kRefused, ask<int32_t>(&IDisplayOutputManager::setHdmiFullscreen, kDisplay, true));
        EXPECT_FALSE(ask<bool>(&IDisplayOutputManager::getHdmiFullscreen, kDisplay));
        return;
    }
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setHdmiFullscreen, kDisplay, !old));
    EXPECT_EQ(!old, ask<bool>(&IDisplayOutputManager::getHdmiFullscreen, kDisplay));
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setHdmiFullscreen, kDisplay, old));
    EXPECT_EQ(old, ask<bool>(&IDisplayOutputManager::getHdmiFullscreen, kDisplay));
}

TEST_P(DisplayOutputManagerAidlTest, ThreeDModeRoundTrip) {
    const int32_t old = ask<int32_t>(&IDisplayOutputManager::getDisplay3DMode, kDisplay);
    const bool supported =
            ask<int32_t>(&IDisplayOutputManager::getDisplaySupport3DMode, kDisplay) == 1;
    // Without 3D only the mode in use is one the HAL has to take.
    const int32_t wanted = supported ? (old == 0 ? 1 : 0) : old;
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setDisplay3DMode, kDisplay, wanted, 0));
    EXPECT_EQ(wanted, ask<int32_t>(&IDisplayOutputManager::getDisplay3DMode, kDisplay));
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setDisplay3DMode, kDisplay, old, 0));
    EXPECT_EQ(old, ask<int32_t>(&IDisplayOutputManager::getDisplay3DMode, kDisplay));
}

// A TV platform answers the HAL's four margins, the first pair and the second pair each set
// from one value; any other platform answers the two values it keeps.
TEST_P(DisplayOutputManagerAidlTest, MarginRoundTrip) {
    const std::vector<int32_t> old = margin();
    // Fatal, because old is indexed up to 2 on a TV platform and up to 1 elsewhere.
    ASSERT_EQ(mTv ? 4u : 2u, old.size());
    const int32_t first = old[0];
    // On a TV platform the second pair starts at index 2; its first value stands for both.
    const int32_t second = mTv ? old[2] : old[1];
    const int32_t a = otherThan(first, 90);
    const int32_t b = otherThan(second, 95);
    EXPECT_EQ(0, setMargin(a, b));
    // From margins of 100 throughout, a is 90 and b is 95: a TV platform must answer {90, 90, 95,
    // 95}, any other {90, 95}.
    EXPECT_EQ(mTv ? std::vector<int32_t>({a, a, b, b}) : std::vector<int32_t>({a, b}), margin());

    EXPECT_EQ(0, setMargin(first, second));
    // The service sets the HAL's margins in pairs: four different ones cannot come back.
    if (!mTv || (old[0] == old[1] && old[2] == old[3])) {
        EXPECT_EQ(old, margin());
    }
}

TEST_P(DisplayOutputManagerAidlTest, EnhanceComponentRoundTrip) {
    const bool saturationLocked = blackWhite();
    for (int32_t item = 0; item < kPersistedEnhanceItems; ++item) {
        // While black-white mode is on, a write to saturation is refused, so its round trip could
        // not succeed.
        if (item == kEnhanceSaturation && saturationLocked) continue;
        // Adds the item number to failures inside the loop, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE("item " + std::to_string(item));
        const int32_t old = enhance(item);
        const int32_t wanted = otherThan(old, 40);
        EXPECT_EQ(0, setEnhance(item, wanted));
        EXPECT_EQ(wanted, enhance(item));
        // Each item is put back before the next is touched, so at most one is changed at a time.
        EXPECT_EQ(0, setEnhance(item, old));
        EXPECT_EQ(old, enhance(item));
    }
}

// While black-white mode is on, saturation stays 0 and changes to it are refused; switched off,
// the stored saturation comes back.
TEST_P(DisplayOutputManagerAidlTest, BlackWhiteModeHoldsSaturation) {
    const bool old = blackWhite();
    // If black-white mode is already on, this reads 0, not the stored saturation; the restore at
    // the end relies on that.
    const int32_t oldSaturation = enhance(kEnhanceSaturation);

    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setBlackWhiteMode, kDisplay, true));
    EXPECT_TRUE(blackWhite());
    EXPECT_EQ(0, enhance(kEnhanceSaturation));
    // Besides being refused, the 70 must not be stored: the checks after switching the mode off
    // would then find it in place of the earlier saturation.
    EXPECT_EQ(kRefused, setEnhance(kEnhanceSaturation, 70));
    EXPECT_EQ(0, enhance(kEnhanceSaturation));

    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setBlackWhiteMode, kDisplay, false));
    EXPECT_FALSE(blackWhite());
    // Read after the mode went off, to compare the service's answer with what is persisted: a
    // property of 60 must give 60, an unset one 50.
    const int32_t stored = android::base::GetIntProperty(
            "persist.vendor.display.enhance_saturation", kDefaultSaturation);
    EXPECT_EQ(stored, enhance(kEnhanceSaturation));

    // Switching the mode on again also brings saturation back to 0. If it was off, saturation is
    // written only when it differs from before, and that write works because the mode is off by
    // now.
    if (old) {
        EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setBlackWhiteMode, kDisplay, true));
    } else if (enhance(kEnhanceSaturation) != oldSaturation) {
        EXPECT_EQ(0, setEnhance(kEnhanceSaturation, oldSaturation));
    }
    EXPECT_EQ(old, blackWhite());
    EXPECT_EQ(oldSaturation, enhance(kEnhanceSaturation));
}

TEST_P(DisplayOutputManagerAidlTest, SmartBacklightRoundTrip) {
    const int32_t old = ask<int32_t>(&IDisplayOutputManager::getSmartBacklight, kDisplay);
    // Writes 1, or 6 if the value is 1 already.
    const int32_t wanted = otherThan(old, 1);
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setSmartBacklight, kDisplay, wanted));
    EXPECT_EQ(wanted, ask<int32_t>(&IDisplayOutputManager::getSmartBacklight, kDisplay));
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setSmartBacklight, kDisplay, old));
    EXPECT_EQ(old, ask<int32_t>(&IDisplayOutputManager::getSmartBacklight, kDisplay));
}

TEST_P(DisplayOutputManagerAidlTest, ColorTemperatureAndReadingModeRoundTrip) {
    const int32_t oldTemperature =
            ask<int32_t>(&IDisplayOutputManager::getColorTemperature, kDisplay);
    const bool oldReading = ask<bool>(&IDisplayOutputManager::getReadingMode, kDisplay);
    const int32_t temperature = otherThan(oldTemperature, 40);

    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setColorTemperature, kDisplay, temperature));
    EXPECT_EQ(temperature, ask<int32_t>(&IDisplayOutputManager::getColorTemperature, kDisplay));
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setReadingMode, kDisplay, !oldReading));
    EXPECT_EQ(!oldReading, ask<bool>(&IDisplayOutputManager::getReadingMode, kDisplay));

    // Both settings are changed before either is restored, and both are read after the last write,
    // so a temperature write that upset reading mode shows here.
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setReadingMode, kDisplay, oldReading));
    EXPECT_EQ(0,
              ask<int32_t>(&IDisplayOutputManager::setColorTemperature, kDisplay, oldTemperature));
    EXPECT_EQ(oldReading, ask<bool>(&IDisplayOutputManager::getReadingMode, kDisplay));
    EXPECT_EQ(oldTemperature, ask<int32_t>(&IDisplayOutputManager::getColorTemperature, kDisplay));
}

TEST_P(DisplayOutputManagerAidlTest, SNRConfigRoundTrip) {
    if (!ask<bool>(&IDisplayOutputManager::supportedSNRSetting, kDisplay)) {
        GTEST_SKIP() << "display 0 has no noise-reduction settings";
    }
    // The feature mode is passed back unchanged in both calls, because setSNRConfig takes it
    // together with the strengths; only the strengths vary.
    const int32_t mode = ask<int32_t>(&IDisplayOutputManager::getSNRFeatureMode, kDisplay);
    const std::vector<int32_t> old =
            ask<std::vector<int32_t>>(&IDisplayOutputManager::getSNRStrength, kDisplay);
    // Fatal, because the three elements are indexed next.
    ASSERT_EQ(3u, old.size()) << "getSNRStrength must answer three strengths";
    // The candidates are 10 or 15, 20 or 25, and 30 or 35, so the three never coincide and
    // strengths stored in the wrong order show up. Old strengths {10, 20, 0} give {15, 25, 30}.
    const std::vector<int32_t> wanted = {otherThan(old[0], 10), otherThan(old[1], 20),
                                         otherThan(old[2], 30)};

    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setSNRConfig, kDisplay, mode, wanted[0],
                              wanted[1], wanted[2]));
    EXPECT_EQ(mode, ask<int32_t>(&IDisplayOutputManager::getSNRFeatureMode, kDisplay));
    EXPECT_EQ(wanted, ask<std::vector<int32_t>>(&IDisplayOutputManager::getSNRStrength, kDisplay));

    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setSNRConfig, kDisplay, mode, old[0], old[1],
                              old[2]));
    EXPECT_EQ(old, ask<std::vector<int32_t>>(&IDisplayOutputManager::getSNRStrength, kDisplay));
}

TEST_P(DisplayOutputManagerAidlTest, EnumAnswersAreEnumerators) {
    // Half-open, so both kRefused and a value equal to the count fail.
    const auto inRange = [](int32_t value, int32_t count) { return value >= 0 && value < count; };
    const int32_t type = ask<int32_t>(&IDisplayOutputManager::getDisplayOutputType, kDisplay);
    EXPECT_TRUE(contains(kPortTypes, type)) << "getDisplayOutputType " << type;
    const int32_t format =
            ask<int32_t>(&IDisplayOutputManager::getDisplayOutputPixelFormat, kDisplay);
    EXPECT_TRUE(inRange(format, kPixelFormats)) << "getDisplayOutputPixelFormat " << format;
    const int32_t dataspace =
            ask<int32_t>(&IDisplayOutputManager::getDisplayOutputDataspaceMode, kDisplay);
    EXPECT_TRUE(inRange(dataspace, kDataspaces)) << "getDisplayOutputDataspaceMode " << dataspace;
    // This call and the authorization one take no display, unlike the getters above.
    const int32_t hdcp = ask<int32_t>(&IDisplayOutputManager::getConnectedHdcpLevel);
    EXPECT_TRUE(inRange(hdcp, kHdcpLevels)) << "getConnectedHdcpLevel " << hdcp;
    const int32_t authorized = ask<int32_t>(&IDisplayOutputManager::getAuthorizedStatus);
    EXPECT_TRUE(inRange(authorized, kAuthorized)) << "getAuthorizedStatus " << authorized;
}

// These answers hold on both platforms, so there is no branch on mTv. Setters answer 0 here, not
// kRefused, so a caller cannot tell from the result that the operation is unsupported.
TEST_P(DisplayOutputManagerAidlTest, UnsupportedOperationsAnswerFixedValues) {
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::getDisplayOutputCurDataspaceMode, kDisplay));
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setDisplay3DLayerOffset, kDisplay, 5));
    // A failed call would give an empty vector too, but ask has then already recorded the bad
    // status.
    EXPECT_TRUE(
            ask<std::vector<int32_t>>(&IDisplayOutputManager::getDisplayOffset, kDisplay).empty());
    EXPECT_EQ(0, ask<int32_t>(&IDisplayOutputManager::setDisplayOffset, kDisplay, 5, 5));
}

// Without this gtest reports a failure when the suite gets no parameters, as on a device that
// declares no instance.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DisplayOutputManagerAidlTest);
// The declared instance names become the test parameters that SetUp passes to the service manager;
// the printer turns them into names gtest accepts.
INSTANTIATE_TEST_SUITE_P(
        PerInstance, DisplayOutputManagerAidlTest,
        testing::ValuesIn(android::getAidlHalInstanceNames(IDisplayOutputManager::descriptor)),
        android::PrintInstanceNameToString);

}  // namespace
