/*
 * Passes pixel format and dataspace requests between AIDL callers and the HAL, converting between
 * plain integers and the HAL's enums. No value is remembered here, so each supported getter asks
 * the HAL again, and TV and other platforms are treated alike. Without a client, getters fall back
 * to the automatic setting and setters return -1.
 */
#include <android/log.h>

#include <cstdint>

#include "DisplayOutputManagerService.h"

namespace aidl::vendor::display::output {

using ::vendor::display::config::V1_0::Dataspace;
using ::vendor::display::config::V1_0::PixelFormat;
using ::vendor::display::config::V1_0::toString;

// Values pass between caller and HAL unchecked: a value that names no enumerator still reaches it.

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayOutputPixelFormat(int32_t display,
                                                                              int32_t* _aidl_return) {
    // The fallback is a normal enumerator, so a caller cannot tell a missing client from a display
    // really set to automatic.
    PixelFormat format = PixelFormat::PIXEL_FORMAT_AUTO;
    if (mDisplayConfig != nullptr) {
        format = mDisplayConfig->getPixelFormat(display);
    }
    *_aidl_return = static_cast<int32_t>(format);
    if (mDebug) {
        // toString returns a temporary string that lives until the end of this statement, long
        // enough for the log call.
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getDisplayOutputPixelFormat type=%s",
                            toString(format).c_str());
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplayOutputPixelFormat(
        int32_t display, int32_t value, int32_t* _aidl_return) {
    // -1 means that no client was there to ask; any other outcome is the HAL's own result, passed
    // on as it is.
    int32_t ret = -1;
    if (mDisplayConfig != nullptr) {
        ret = mDisplayConfig->setPixelFormat(display, static_cast<PixelFormat>(value));
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setDisplayOutputPixelFormat display=%d value=%d ret=%d", display,
                            value, ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayOutputCurDataspaceMode(
        int32_t display, int32_t* _aidl_return) {
    // Not supported, although the HAL offers a current-dataspace query.
    *_aidl_return = 0;
    // The HAL is not asked and the display has no influence on the 0 returned; the DEBUG line is
    // the only trace of the call.
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "getDisplayOutputCurDataspaceMode not support display=%d", display);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayOutputDataspaceMode(
        int32_t display, int32_t* _aidl_return) {
    // As with the pixel format, the automatic mode doubles as the answer when there is no client.
    Dataspace mode = Dataspace::DATASPACE_MODE_AUTO;
    if (mDisplayConfig != nullptr) {
        mode = mDisplayConfig->getDataspaceMode(display);
    }
    *_aidl_return = static_cast<int32_t>(mode);
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getDisplayOutputDataspaceMode type=%s",
                            toString(mode).c_str());
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplayOutputDataspaceMode(
        int32_t display, int32_t value, int32_t* _aidl_return) {
    // Follows setDisplayOutputPixelFormat: -1 without a client, otherwise the HAL's result.
    int32_t ret = -1;
    if (mDisplayConfig != nullptr) {
        ret = mDisplayConfig->setDataspaceMode(display, static_cast<Dataspace>(value));
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setDisplayOutputDataspaceMode display=%d value=%d ret=%d", display,
                            value, ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

}  // namespace aidl::vendor::display::output
