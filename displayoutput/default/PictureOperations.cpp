/*
 * Serves the picture settings: enhancement items, smart backlight, reading mode, colour
 * temperature and black-white mode. Setters send the change to the HAL and save it through the
 * PersistedSettings helpers, while most getters answer from the service's fields without asking
 * the HAL. Two pairs of settings depend on each other. Reading mode and colour temperature are
 * merged into a single HAL command, so either setter recomputes it from both fields; black-white
 * mode works by forcing saturation to 0, so it blocks saturation changes while it is on and
 * restores the stored saturation when it goes off.
 */
#include <android/log.h>

#include <optional>
#include <string>

#include "DisplayOutputManagerService.h"
#include "PersistedSettings.h"

namespace aidl::vendor::display::output {

namespace {

using ::vendor::display::config::V1_0::EnhanceItem;

// Held as an integer because AIDL callers pass the item as a plain int32_t.
constexpr int32_t kEnhanceSaturation = static_cast<int32_t>(EnhanceItem::ENHANCE_SATURATION);
// The service's own failure: here, a setting that was applied but not saved.
constexpr int32_t kNotSaved = -1;

// Returns a string by value, so callers use c_str() within the same log statement, while the
// temporary still lives.
std::string enhanceItemName(int32_t type) {
    return ::vendor::display::config::V1_0::toString(static_cast<EnhanceItem>(type));
}

}  // namespace

::ndk::ScopedAStatus DisplayOutputManagerService::getEnhanceComponent(int32_t display, int32_t type,
                                                                      int32_t* _aidl_return) {
    // Also the answer without a client, so a caller cannot tell that case from a component whose
    // value is 0.
    int32_t value = 0;
    if (mDisplayConfig != nullptr) {
        value = mDisplayConfig->getEnhanceComponent(display, static_cast<EnhanceItem>(type));
    }
    *_aidl_return = value;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "getEnhanceComponent display=%d type=%s value=%d", display,
                            enhanceItemName(type).c_str(), value);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::setEnhanceComponent(int32_t display, int32_t type,
                                                                      int32_t value,
                                                                      int32_t* _aidl_return) {
    // Stays -1 when the HAL is not asked: no client, or saturation during black-white mode.
    // Neither case touches the store, so the saturation saved earlier is still there for
    // setBlackWhiteMode to restore.
    int32_t result = -1;
    if (mDisplayConfig == nullptr) {
        result = -1;
    } else if (type == kEnhanceSaturation && mBlackWhiteMode) {
        // Black-white mode owns saturation until it is switched off, on every display.
        if (mDebug) {
            __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                                "setEnhanceComponent ENHANCE_SATURATION fail for in BlackWhite "
                                "mode");
        }
        result = -1;
    } else {
        // The item is passed on without a range check; a type outside 0 to 6 still reaches the HAL
        // but has no key and is therefore not saved.
        result = mDisplayConfig->setEnhanceComponent(display, static_cast<EnhanceItem>(type), value);
        // Restored at start on a non-TV platform only, so only there is it persisted.
        const char* key = enhanceComponentKey(type);
        // The order of the tests matters: the write comes last, so it runs only for a value the
        // HAL accepted and never with a null key. If the HAL takes 60 and the write fails, the
        // caller gets -1 although 60 is in effect.
        if (result == 0 && mTvPlatform == 0 && key != nullptr && !writeIntSetting(key, value)) {
            result = kNotSaved;
        }
    }
    *_aidl_return = result;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setEnhanceComponent display=%d type = %s value=%d ret=%d", display,
                            enhanceItemName(type).c_str(), value, result);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::getSmartBacklight(int32_t display,
                                                                    int32_t* _aidl_return) {
    *_aidl_return = mSmartBacklight;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getSmartBacklight display=%d value=%d",
                            display, *_aidl_return);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::setSmartBacklight(int32_t display, int32_t value,
                                                                    int32_t* _aidl_return) {
    // Without a client nothing is stored and the field keeps its value, unlike in the three mode
    // and temperature setters further down.
    int32_t result = -1;
    if (mDisplayConfig != nullptr) {
        result = mDisplayConfig->setDisplayArgs(display, 2, 0, value);
        // Only a value the HAL accepted is kept and restored at the next start.
        if (result == 0 && mSaveSettings) {
            // The HAL applied it, so the field follows; the caller learns it will not survive.
            mSmartBacklight = value;
            // The HAL's 0 is overwritten only when the write fails; a HAL error never gets this
            // far.
            if (!writeIntSetting(kSmartBacklightKey, value)) result = kNotSaved;
        }
    }
    *_aidl_return = result;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setSmartBacklight display=%d value=%d ret=%d", display, value, result);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::getReadingMode(int32_t display,
                                                                 bool* _aidl_return) {
    *_aidl_return = mReadingMode;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getReadingMode display=%d value=%d",
                            display, *_aidl_return);
    }
    return ::ndk::ScopedAStatus::ok();
}

// Reading mode, colour temperature and black-white mode are kept and persisted before the HAL
// is asked, whatever it answers. A failed write turns the HAL's success into kNotSaved; a HAL
// failure already tells the caller that something went wrong and is passed through.
::ndk::ScopedAStatus DisplayOutputManagerService::setReadingMode(int32_t display, bool value,
                                                                 int32_t* _aidl_return) {
    // Must be set before the command is computed, which reads the field.
    mReadingMode = value;
    // With mSaveSettings off the write is skipped and counts as saved, so it cannot turn a HAL
    // success into an error.
    const bool saved = !mSaveSettings || writeBoolSetting(kReadingModeKey, value);
    // The HAL gets one number for both settings. With a colour temperature of 50, switching
    // reading mode on sends 135 and switching it off sends 100.
    const int32_t command = colorTemperatureCommandValue(mColorTemperature, mReadingMode);
    int32_t result = -1;
    if (mDisplayConfig != nullptr) result = mDisplayConfig->setDisplayArgs(display, 3, 8, command);
    // A HAL result of 0 with a failed write becomes -1, while a HAL result of -5 stays -5.
    if (!saved && result == 0) result = kNotSaved;
    *_aidl_return = result;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "setReadingMode display=%d value=%d ret=%d",
                            display, value, result);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::getColorTemperature(int32_t display,
                                                                      int32_t* _aidl_return) {
    *_aidl_return = mColorTemperature;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getColorTemperature display=%d value=%d",
                            display, *_aidl_return);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::setColorTemperature(int32_t display, int32_t value,
                                                                      int32_t* _aidl_return) {
    // The caller's raw value is kept, not the command derived from it: after setting 50 in reading
    // mode the HAL receives 135, but getColorTemperature returns 50.
    mColorTemperature = value;
    const bool saved = !mSaveSettings || writeIntSetting(kColorTemperatureKey, value);
    // Uses the current reading mode, so a new temperature does not switch that mode off.
    const int32_t command = colorTemperatureCommandValue(mColorTemperature, mReadingMode);
    int32_t result = -1;
    if (mDisplayConfig != nullptr) result = mDisplayConfig->setDisplayArgs(display, 3, 8, command);
    if (!saved && result == 0) result = kNotSaved;
    *_aidl_return = result;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setColorTemperature display=%d value=%d ret=%d", display, value,
                            result);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::getBlackWhiteMode(int32_t display,
                                                                    bool* _aidl_return) {
    *_aidl_return = mBlackWhiteMode;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getBlackWhiteMode display=%d value=%d",
                            display, *_aidl_return);
    }
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus DisplayOutputManagerService::setBlackWhiteMode(int32_t display, bool value,
                                                                    int32_t* _aidl_return) {
    // From here on setEnhanceComponent refuses saturation changes, or accepts them again, even if
    // the HAL call below fails.
    mBlackWhiteMode = value;
    // Only the mode itself is written. The forced saturation of 0 is not, as it would replace the
    // value needed for switching off.
    const bool saved = !mSaveSettings || writeBoolSetting(kBlackWhiteModeKey, value);
    // Read either way; switching off hands back the saturation the user last set, or 50.
    const std::optional<int32_t> storedSaturation =
            readIntSetting(enhanceComponentKey(kEnhanceSaturation), 50);
    // Remains -1 without a client, and also when switching off while the stored saturation cannot
    // be read.
    int32_t result = -1;
    // Switching on needs no stored value. Switching off does, and this test is what allows the
    // optional to be dereferenced in the block.
    if (mDisplayConfig != nullptr && (mBlackWhiteMode || storedSaturation)) {
        // Display 0 always; the caller's display shows only in the DEBUG line.
        const int32_t saturation = mBlackWhiteMode ? 0 : *storedSaturation;
        // Calls the HAL directly, because setEnhanceComponent would refuse saturation while the
        // mode is on and could save the 0. With 60 stored, switching on sends 0 and switching off
        // sends 60.
        result = mDisplayConfig->setEnhanceComponent(0, EnhanceItem::ENHANCE_SATURATION, saturation);
    }
    // Switching off with the stored saturation unknown sends nothing rather than a default.
    if (!saved && result == 0) result = kNotSaved;
    *_aidl_return = result;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setBlackWhiteMode display=%d value=%d ret=%d", display, value, result);
    }
    return ::ndk::ScopedAStatus::ok();
}

}  // namespace aidl::vendor::display::output
