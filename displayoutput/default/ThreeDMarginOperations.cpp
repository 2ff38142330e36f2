/*
 * Handles 3D mode and screen margins, and answers offset requests without acting on them. On a TV
 * platform the values live in the HAL and go through its dedicated calls, with no null check
 * because a client is required there. Elsewhere the service keeps the last requested values in
 * m3DMode and mMargin, answers getters from them, and sends changes as setDisplayArgs commands if
 * it has a client. These fields are not kept per display.
 */
#include <android/log.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DisplayOutputManagerService.h"

namespace aidl::vendor::display::output {

using ::vendor::display::config::V1_0::LayerMode;
using ::vendor::display::config::V1_0::ScreenMargin;

namespace {

// setDisplayArgs commands owned by these operations.
constexpr int32_t kCmd3DMode = 4;
// The margin pair is packed into the last argument, while kCmd3DMode puts the mode in the one
// before.
constexpr int32_t kCmdMargin = 5;

// First value in the upper half, second OR-ed in unmasked, as the HAL expects; the shift is done
// unsigned so a negative first value is well defined.
int32_t marginCommandValue(int32_t first, int32_t second) {
    // 5 and 10 give (5 << 16) | 10 = 327690; -1 and 10 give 0xFFFF000A, which is -65526. Only a
    // second value from 0 to 65535 leaves the upper half as the first one set it.
    return static_cast<int32_t>((static_cast<uint32_t>(first) << 16) |
                                static_cast<uint32_t>(second));
}

// The list may hold fewer than four entries (two on a non-TV platform); missing ones read as 0.
int32_t entryOrZero(const std::vector<int32_t>& list, size_t index) {
    return index < list.size() ? list[index] : 0;
}

}  // namespace

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplaySupport3DMode(int32_t display,
                                                                          int32_t* _aidl_return) {
    // 0 means either that the display has no 3D support or that there is no client.
    int32_t support = 0;
    if (mDisplayConfig != nullptr) {
        const bool supported = mDisplayConfig->supported3D(display);
        support = supported ? 1 : 0;
    }
    *_aidl_return = support;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getDisplaySupport3DMode support=%d",
                            support);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplay3DMode(int32_t display,
                                                                   int32_t* _aidl_return) {
    // A TV platform always has a HAL client.
    int32_t value = m3DMode;
    // The HAL is the source on a TV platform; elsewhere the answer is the mode last passed to
    // setDisplay3DMode, even if the HAL did not accept it.
    if (mTvPlatform) {
        value = mDisplayConfig->get3DLayerMode(display);
    }
    *_aidl_return = value;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getDisplay3DMode display=%d value=%d",
                            display, value);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplay3DMode(int32_t display, int32_t mode,
                                                                   int32_t value,
                                                                   int32_t* _aidl_return) {
    int32_t ret = -1;
    if (mTvPlatform) {
        // The mode is cast without a range check, so the HAL decides about numbers that name no
        // LayerMode.
        ret = mDisplayConfig->set3DLayerMode(display, static_cast<LayerMode>(mode));
    } else {
        // Kept before the HAL is asked, so without a client the call returns -1 and
        // getDisplay3DMode still reports the new mode.
        m3DMode = mode;
        if (mDisplayConfig != nullptr) {
            ret = mDisplayConfig->setDisplayArgs(display, kCmd3DMode, mode, 0);
        }
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setDisplay3DMode display=%d value=%d,%d ret=%d", display, mode, value,
                            ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplay3DLayerOffset(int32_t display,
                                                                          int32_t value,
                                                                          int32_t* _aidl_return) {
    *_aidl_return = 0;
    // Neither the HAL nor a field is touched, and the caller gets 0 for any value.
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setDisplay3DLayerOffset not support display=%d value=%d", display,
                            value);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayMargin(
        int32_t display, std::vector<int32_t>* _aidl_return) {
    if (mTvPlatform) {
        // Zeros are the starting point that the callback overwrites. HIDL runs it before
        // getScreenMargin returns, so the entries pushed below already hold the HAL's margins.
        ScreenMargin margin{0, 0, 0, 0};
        mDisplayConfig->getScreenMargin(display, [&](const ScreenMargin& halMargin) {
            margin = halMargin;
            if (mDebug) {
                __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getDisplayMargin:%d,%d,%d,%d",
                                    margin.margin0, margin.margin1, margin.margin2, margin.margin3);
            }
        });
        _aidl_return->push_back(margin.margin0);
        _aidl_return->push_back(margin.margin1);
        _aidl_return->push_back(margin.margin2);
        _aidl_return->push_back(margin.margin3);
    } else {
        // Two entries instead of four: the pair as setDisplayMargin received it. Callers must go
        // by the length of the list.
        _aidl_return->push_back(mMargin[0]);
        _aidl_return->push_back(mMargin[1]);
    }
    if (mDebug) {
        // The log format needs four numbers on both platforms, so entries are read through
        // entryOrZero; indexing a two-entry list at 2 or 3 would be out of bounds.
        const std::vector<int32_t>& list = *_aidl_return;
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "getDisplayMargin display=%d value=%d,%d,%d,%d", display,
                            entryOrZero(list, 0), entryOrZero(list, 1), entryOrZero(list, 2),
                            entryOrZero(list, 3));
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getDisplayOffset(
        int32_t display, std::vector<int32_t>* /*_aidl_return*/) {
    // Offsets are not supported: the list stays as the caller passed it.
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getDisplayOffset not support display=%d",
                            display);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplayMargin(int32_t display, int32_t first,
                                                                   int32_t second,
                                                                   int32_t* _aidl_return) {
    int32_t ret = -1;
    if (mTvPlatform) {
        // Each value covers two neighbouring margins: 5 and 10 become 5, 5, 10, 10, in the order
        // in which getDisplayMargin lists them.
        const ScreenMargin margin{first, first, second, second};
        ret = mDisplayConfig->setScreenMargin(display, margin);
    } else {
        // Both halves are kept unpacked and before the HAL call, so getDisplayMargin returns them
        // exactly as given, whatever the HAL answers.
        mMargin[0] = first;
        mMargin[1] = second;
        // Without a client the pair is only remembered, and the caller gets -1.
        if (mDisplayConfig != nullptr) {
            ret = mDisplayConfig->setDisplayArgs(display, kCmdMargin, 0,
                                                 marginCommandValue(first, second));
        }
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setDisplayMargin display=%d value=%d,%d ret=%d", display, first,
                            second, ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setDisplayOffset(int32_t display, int32_t first,
                                                                   int32_t second,
                                                                   int32_t* _aidl_return) {
    *_aidl_return = 0;
    // Like setDisplay3DLayerOffset, this changes nothing and answers 0; both values appear only in
    // the DEBUG line.
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setDisplayOffset not support display=%d value=%d,%d", display, first,
                            second);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

}  // namespace aidl::vendor::display::output
