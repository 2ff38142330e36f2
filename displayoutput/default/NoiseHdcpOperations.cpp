/*
 * Implements the noise reduction and content protection operations of the service. Each one starts
 * from a value that stands for "no answer", replaces it with the HAL's answer if there is a HAL,
 * stores the outcome in the result and returns an OK status. Nothing is cached in the service: the
 * two noise reduction getters each fetch the whole record anew through readSnrInfo and pick their
 * part from it.
 */
#include <android/log.h>

#include <cstdint>
#include <vector>

#include "DisplayOutputManagerService.h"

namespace aidl::vendor::display::output {

using ::vendor::display::config::V1_0::AuthorizedStatus;
using ::vendor::display::config::V1_0::HdcpLevel;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::SNRInfo;
using ::vendor::display::config::V1_0::toString;

namespace {

// What getSNRInfo delivered; untouched (error -1, all zero) when no callback came.
struct SnrReading {
    // Starts at -1 because 0 means success: a missing HAL then takes the same path as a reported
    // error.
    int32_t error = -1;
    SNRInfo info{0, 0, 0, 0};
};

// Turns the callback style of the HAL into a plain return value. It accepts a null pointer, so its
// callers need no test of their own.
SnrReading readSnrInfo(IDisplayConfig* hal, int32_t display) {
    SnrReading reading;
    if (hal != nullptr) {
        // The callback runs before getSNRInfo returns, so capturing the local by reference is
        // sound. The record is copied out because the reference passed in is good only during the
        // callback.
        hal->getSNRInfo(display, [&](int32_t error, const SNRInfo& info) {
            reading.error = error;
            reading.info = info;
        });
    }
    return reading;
}

}  // namespace

::ndk::ScopedAStatus DisplayOutputManagerService::supportedSNRSetting(int32_t display,
                                                                      bool* _aidl_return) {
    bool support = false;
    if (mDisplayConfig != nullptr) {
        // Converting the Return to bool ends the process on a transport failure, so false means
        // either a missing HAL or its real answer.
        support = mDisplayConfig->supportedSNRSetting(display);
    }
    *_aidl_return = support;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "supportedSNRSetting support=%s",
                            support ? "true" : "false");
    }
    // The ScopedAStatus takes ownership of the new status object and frees it.
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getSNRFeatureMode(int32_t display,
                                                                    int32_t* _aidl_return) {
    const SnrReading reading = readSnrInfo(mDisplayConfig.get(), display);
    // A failed read gives 0, which the caller cannot tell from a real feature mode of 0; only the
    // debug line shows the error.
    const int32_t value = reading.error == 0 ? reading.info.featureMode : 0;
    *_aidl_return = value;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "getSNRFeatureMode display=%d value=%d error=%d", display, value,
                            reading.error);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getSNRStrength(int32_t display,
                                                                 std::vector<int32_t>* _aidl_return) {
    const SnrReading reading = readSnrInfo(mDisplayConfig.get(), display);
    // The strengths are appended in field order, so a list that arrives empty ends with three
    // entries: a record of 1, 10, 20, 30 gives 10, 20, 30. On an error nothing is added, which
    // sets a failure apart from three zeros.
    if (reading.error == 0) {
        _aidl_return->push_back(reading.info.strength1);
        _aidl_return->push_back(reading.info.strength2);
        _aidl_return->push_back(reading.info.strength3);
    }
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "getSNRStrength display=%d value=%d,%d,%d error=%d", display,
                            reading.info.strength1, reading.info.strength2, reading.info.strength3,
                            reading.error);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::setSNRConfig(int32_t display, int32_t featureMode,
                                                               int32_t strength1, int32_t strength2,
                                                               int32_t strength3,
                                                               int32_t* _aidl_return) {
    // Filled by position, so the order has to match the fields of SNRInfo. The whole record is
    // sent without reading the current one, so a caller who wants to change a single strength has
    // to pass the other values again.
    const SNRInfo info{featureMode, strength1, strength2, strength3};
    // Reported when there is no HAL; otherwise the HAL's own code replaces it unchanged.
    int32_t ret = -1;
    if (mDisplayConfig != nullptr) {
        ret = mDisplayConfig->setSNRInfo(display, info);
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr,
                            "setSNRConfig display=%d value=%d,%d,%d,%d ret=%d", display,
                            featureMode, strength1, strength2, strength3, ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::configHdcp(bool enable, int32_t* _aidl_return) {
    int32_t ret = -1;
    if (mDisplayConfig != nullptr) {
        ret = mDisplayConfig->configHdcp(enable);
    }
    *_aidl_return = ret;
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "configHdcp ret=%d", ret);
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getConnectedHdcpLevel(int32_t* _aidl_return) {
    // Without a HAL the caller gets this level as an ordinary result, not as an error.
    HdcpLevel level = HdcpLevel::HDCP_UNKNOWN;
    if (mDisplayConfig != nullptr) {
        level = mDisplayConfig->getConnectedHdcpLevel();
    }
    *_aidl_return = static_cast<int32_t>(level);
    if (mDebug) {
        // The string from toString is a temporary that lives until the end of the whole call, long
        // enough for the log function to read it.
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getConnectedHdcpLevel value=%s",
                            toString(level).c_str());
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

::ndk::ScopedAStatus DisplayOutputManagerService::getAuthorizedStatus(int32_t* _aidl_return) {
    // A missing HAL thus reads as ERROR, the same value the HAL itself may report.
    AuthorizedStatus status = AuthorizedStatus::ERROR;
    if (mDisplayConfig != nullptr) {
        status = mDisplayConfig->getAuthorizedStatus();
    }
    *_aidl_return = static_cast<int32_t>(status);
    if (mDebug) {
        __android_log_print(ANDROID_LOG_DEBUG, nullptr, "getAuthorizedStatus value=%s",
                            toString(status).c_str());
    }
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

}  // namespace aidl::vendor::display::output
