/*
 * Answers display-output queries and changes for AIDL callers by forwarding them to the HIDL
 * client in mDisplayConfig. Port type and mode go through _getType, _getMode and _setMode, which
 * supply a fallback when there is no client, so the public methods need no null check for them. On
 * a TV platform the output mode is read from and written to the HAL; elsewhere the service
 * remembers the last requested mode and full-screen flag in its own fields and sends them as
 * setDisplayArgs commands. The binder status is OK on all these paths, so a failure shows only in
 * the returned value.
 */
#include <android/log.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "DisplayOutputManagerService.h"

namespace aidl::vendor::display::output {

using ::android::hardware::hidl_vec;
using ::vendor::display::config::V1_0::DisplayPortType;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::toString;

namespace {

// setDisplayArgs commands owned by these operations.
constexpr int32_t kCmdOutputMode = 0;
// Full-screen travels in the last argument of setDisplayArgs, whereas kCmdOutputMode carries its
// value in the one before.
constexpr int32_t kCmdHdmiFullscreen = 6;
constexpr int32_t kHdmiFullscreenOn = 2;

// Appends the HAL's supported modes in the order received; duplicates stay.
void appendSupportedModes(IDisplayConfig& hal, bool debug, int32_t display,
                          std::vector<int32_t>* modes) {
    // HIDL runs the callback before getSupportedModes returns, so capturing by reference works;
    // halModes itself is valid only inside the callback, hence the copy.
    hal.getSupportedModes(display, [&](const hidl_vec<uint32_t>& halModes) {
        if (debug) {
            __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getSupportedModes size=%d",
                                static_cast<int32_t>(halModes.size()));
        }
        for (uint32_t mode : halModes) {
            // AIDL's int is signed, so the HAL's unsigned mode is converted; modes up to
            // 2147483647 keep their value.
            modes->push_back(static_cast<int32_t>(mode));
        }
    });
}

}  // namespace

int32_t DisplayOutputManagerService::_getType(int32_t display) {
    // Without a client the type stays DISPLAY_PORT_NONE, so callers get a real enumerator rather
    // than an error code.
    DisplayPortType type = DisplayPortType::DISPLAY_PORT_NONE;
    if (mDisplayConfig != nullptr) {
        type = mDisplayConfig->getDisplayPortType(display);
    }
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "_getType type=%s", toString(type).c_str());
    }
    return static_cast<int32_t>(type);
}

int32_t DisplayOutputManagerService::_getMode(int32_t display) {
    // Starts as a failure so that a missing client yields -1; the callback replaces it with the
    // HAL's own code.
    int32_t error = -1;
    uint32_t mode = 0;
    if (mDisplayConfig != nullptr) {
        mDisplayConfig->getActiveMode(display, [&](int32_t halError, uint32_t halMode) {
            error = halError;
            mode = halMode;
            if (mDebug) {
                __android_log_print(ANDROID_LOG_DEBUG, nullptr, "_getMode err=%d, mode=%d", error,
                                    static_cast<int32_t>(mode));
            }
        });
    }
    // Any non-zero HAL error collapses to -1, and a mode delivered along with it is dropped. Error
    // 0 with mode 5 returns 5; error 3 with mode 5 returns -1.
    return error != 0 ? -1 : static_cast<int32_t>(mode);
}

int32_t DisplayOutputManagerService::_setMode(int32_t display, int32_t mode) {
    // -1 stands for a missing client; otherwise the HAL's result is passed on unchanged.
    int32_t ret = -1;
    if (mDisplayConfig != nullptr) {
        ret = mDisplayConfig->setActiveMode(display, static_cast<uint32_t>(mode));
    }
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "_setMode display=%d mode=%d ret=%d",
                            display, mode, ret);
    }
    return ret;
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayOutput(int32_t display,
                                                                   int32_t* _aidl_return) {
    // Type 10 with mode 4 packs to (10 << 8) | 4 = 2564. Only the low byte of each survives, so
    // mode 260 would also read as 4.
    const int32_t type = _getType(display);
    const int32_t mode = _getMode(display);
    // Port type in bits 8-15 over the mode's low byte; a failed mode read (-1) shows as 0xFF.
    *_aidl_return = static_cast<int32_t>(((static_cast<uint32_t>(type) & 0xFFu) << 8) |
                                         (static_cast<uint32_t>(mode) & 0xFFu));
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplayOutput(int32_t display, int32_t value,
                                                                   int32_t* _aidl_return) {
    // Read afresh on each call, because the check compares against the port as it is now. While
    // the type is 10, the value 2564 splits into type 10 and mode 4 and sets mode 4; while it is
    // 11, the same value is refused with -1 and no mode is sent.
    const int32_t type = _getType(display);
    // Bits 16-31 are ignored; bits 8-15 must name the display's current port type.
    const uint32_t bits = static_cast<uint32_t>(value);
    // The current type is compared whole, not masked, so a type outside 0 to 255 matches no value.
    if (type != static_cast<int32_t>((bits >> 8) & 0xFFu)) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "setDisplayOutput: device type error");
        *_aidl_return = -1;
    } else {
        *_aidl_return = _setMode(display, static_cast<int32_t>(bits & 0xFFu));
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayOutputType(int32_t display,
                                                                       int32_t* _aidl_return) {
    *_aidl_return = _getType(display);
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayOutputMode(int32_t display,
                                                                       int32_t* _aidl_return) {
    // Off a TV platform this is the mode last passed to setDisplayOutputMode, whether or not the
    // HAL took it, and one field serves all displays.
    const int32_t value = mTvPlatform ? _getMode(display) : mOutputMode;
    *_aidl_return = value;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getDisplayOutputMode display=%d value=%d",
                            display, value);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplayOutputMode(int32_t display, int32_t mode,
                                                                       int32_t* _aidl_return) {
    int32_t ret = -1;
    if (mTvPlatform) {
        ret = _setMode(display, mode);
    } else {
        // Kept before the HAL is asked and whatever it answers: with no client the call returns
        // -1, yet getDisplayOutputMode reports the new mode.
        mOutputMode = mode;
        if (mDisplayConfig != nullptr) {
            ret = mDisplayConfig->setDisplayArgs(display, kCmdOutputMode, mode, 0);
        }
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setDisplayOutputMode display=%d value=%d ret=%d", display, mode, ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::isSupportHdmiMode(int32_t display, int32_t mode,
                                                                    bool* _aidl_return) {
    std::vector<int32_t> modes;
    // With no client the list stays empty, so no mode counts as supported.
    if (mDisplayConfig != nullptr) {
        appendSupportedModes(*mDisplayConfig, mDebug, display, &modes);
    }
    *_aidl_return = std::find(modes.begin(), modes.end(), mode) != modes.end();
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getSupportModes(
        int32_t display, int32_t type, std::vector<int32_t>* _aidl_return) {
    // Modes are added behind whatever the list already holds; without a client it is left as it
    // came.
    if (mDisplayConfig != nullptr) {
        appendSupportedModes(*mDisplayConfig, mDebug, display, _aidl_return);
    }
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getSupportModes display=%d type=%d",
                            display, type);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getHdmiFullscreen(int32_t display,
                                                                    bool* _aidl_return) {
    // A TV platform offers no full-screen setting.
    const bool value = mTvPlatform ? false : mHdmiFullscreen;
    *_aidl_return = value;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getHdmiFullscreen display=%d value=%d",
                            display, value ? 1 : 0);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setHdmiFullscreen(int32_t display, bool value,
                                                                    int32_t* _aidl_return) {
    // A TV platform gets -1 with neither the field nor the HAL touched, which matches the fixed
    // false from getHdmiFullscreen.
    int32_t ret = -1;
    if (!mTvPlatform) {
        mHdmiFullscreen = value;
        if (mDisplayConfig != nullptr) {
            // After the display, true sends 6, 0, 2 and false sends 6, 0, 0.
            ret = mDisplayConfig->setDisplayArgs(display, kCmdHdmiFullscreen, 0,
                                                 value ? kHdmiFullscreenOn : 0);
        }
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setHdmiFullscreen display=%d value=%d ret=%d", display, value ? 1 : 0,
                            ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getHdmiNativeMode(int32_t display,
                                                                    int32_t* _aidl_return) {
    // Returned when there is no client; a HAL answer of -1 would look the same to the caller.
    int32_t value = -1;
    if (mDisplayConfig != nullptr) {
        value = mDisplayConfig->getHDMINativeMode(display);
    }
    *_aidl_return = value;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getHdmiNativeMode value=%d", value);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getHdmiUserSetting(int32_t display,
                                                                     int32_t* _aidl_return) {
    // Same convention as getHdmiNativeMode: -1 without a client, otherwise the HAL's answer as it
    // is.
    int32_t value = -1;
    if (mDisplayConfig != nullptr) {
        value = mDisplayConfig->getHdmiUserSetting(display);
    }
    *_aidl_return = value;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getHdmiUserSetting value=%d", value);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

}  // namespace aidl::vendor::display::output
