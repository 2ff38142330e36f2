#include "DisplayOutputManagerService.h"

#include <android-base/logging.h>
#include <android/log.h>

#include <optional>
#include <string>

#include "PersistedSettings.h"

namespace aidl::vendor::display::output {

namespace {

using ::vendor::display::config::V1_0::EnhanceItem;

constexpr char kVersion[] = "V2.2.0";

// Exact, case-sensitive: a list such as "tv,foo" is not a TV platform.
bool isTvPlatform(const std::string& characteristics) {
    return characteristics == "tv" || characteristics == "tavrin";
}

const char* keyOf(EnhanceItem item) {
    return enhanceComponentKey(static_cast<int32_t>(item));
}

}  // namespace

DisplayOutputManagerService::DisplayOutputManagerService() {
    LOG(INFO) << "DisplayOutputManagerService is started";
    LOG(INFO) << "DisplayOutputManagerService current version " << kVersion;

    // The one attempt: the service lives without a HAL client rather than retrying.
    mDisplayConfig = IDisplayConfig::getService("default", false);
    if (mDisplayConfig == nullptr) {
        LOG(ERROR) << "failed to get hwcomposer service";
        return;
    }

    // Without knowing the platform the restore could push settings that a TV never restores.
    const std::optional<std::string> characteristics = readTextSetting(kBuildCharacteristicsKey);
    if (characteristics && isTvPlatform(*characteristics)) {
        mTvPlatform = 1;
        LOG(INFO) << "platform is tavrin";
    } else {
        LOG(INFO) << "platform is default";
    }

    if (mTvPlatform == 0 && characteristics) initDefaultPlatform();
}

DisplayOutputManagerService::~DisplayOutputManagerService() {
    LOG(INFO) << "DisplayOutputManagerService exit";
    mDisplayConfig.clear();
}

// Talks to the HAL directly rather than through the setters, so it persists nothing and logs only
// the keys it cannot read. A key whose value is unknown is skipped rather than replaced by its
// default. The HAL's results are not looked at; a transport failure still ends the process inside
// Return.
void DisplayOutputManagerService::initDefaultPlatform() {
    const std::optional<int32_t> enhanceMode = readIntSetting(keyOf(EnhanceItem::ENHANCE_MODE), -1);
    if (enhanceMode && *enhanceMode != -1) {
        mDisplayConfig->setEnhanceComponent(0, EnhanceItem::ENHANCE_MODE, *enhanceMode);
    }
    for (EnhanceItem item : {EnhanceItem::ENHANCE_BRIGHT, EnhanceItem::ENHANCE_CONTRAST,
                             EnhanceItem::ENHANCE_SATURATION}) {
        if (const std::optional<int32_t> value = readIntSetting(keyOf(item), 50)) {
            mDisplayConfig->setEnhanceComponent(0, item, *value);
        }
    }

    const std::optional<int32_t> colorTemperature = readIntSetting(kColorTemperatureKey, -1);
    if (colorTemperature && *colorTemperature != -1) mColorTemperature = *colorTemperature;
    const std::optional<bool> readingMode = readBoolSetting(kReadingModeKey, false);
    if (readingMode) mReadingMode = *readingMode;
    if (colorTemperature && readingMode) {
        mDisplayConfig->setDisplayArgs(
                0, 3, 8, colorTemperatureCommandValue(mColorTemperature, mReadingMode));
    }

    const std::optional<int32_t> smartBacklight = readIntSetting(kSmartBacklightKey, -1);
    if (!smartBacklight || *smartBacklight == -1) return;
    mSmartBacklight = *smartBacklight;
    mDisplayConfig->setDisplayArgs(0, 2, 0, *smartBacklight);
}

::ndk::ScopedAStatus DisplayOutputManagerService::debug(bool on) {
    LOG(INFO) << "debug : " << (on ? 1 : 0);
    mDebug = on;
    // Written whatever the switch now holds, so that switching off is visible too.
    __android_log_print(ANDROID_LOG_DEBUG, nullptr, "debug:%s", on ? "open" : "close");
    return ::ndk::ScopedAStatus::ok();
}

}  // namespace aidl::vendor::display::output
