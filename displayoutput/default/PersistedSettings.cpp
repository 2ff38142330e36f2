/*
 * Stores integer and boolean settings as text in Android system properties and turns them back
 * into values. The typed readers share readTextSetting and the writers share writeSetting, so a
 * store failure is logged in one place for each direction. Two helpers that touch no property
 * choose the key for an enhancement item and compute the colour temperature command.
 */
#include "PersistedSettings.h"

#include <android-base/parsebool.h>
#include <android-base/parseint.h>
#include <android-base/properties.h>
#include <android/log.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sstream>

namespace aidl::vendor::display::output {

namespace {

// The position in this array is the EnhanceItem value, so reordering entries would attach stored
// values to other items.
constexpr std::array<const char*, 7> kEnhanceComponentKeys = {
        "persist.vendor.display.enhance_mode",       "persist.vendor.display.enhance_bright",
        "persist.vendor.display.enhance_contrast",   "persist.vendor.display.enhance_denoise",
        "persist.vendor.display.enhance_detail",     "persist.vendor.display.enhance_edge",
        "persist.vendor.display.enhance_saturation",
};

// Two's-complement reading of a 32-bit pattern, spelled out so that no conversion is
// implementation-defined.
int32_t toSigned(uint32_t bits) {
    constexpr uint32_t kMaxPositive = std::numeric_limits<int32_t>::max();
    if (bits <= kMaxPositive) return static_cast<int32_t>(bits);
    // For 0xFFFFFFFF the complement is 0 and the result -1; for 0x80000000 it is 2147483647 and
    // the result -2147483648, reached without overflow.
    return -static_cast<int32_t>(~bits) - 1;
}

uint32_t toBits(int32_t value) {
    return static_cast<uint32_t>(value);
}

bool writeSetting(const char* key, const std::string& text) {
    // Cleared first so that an older error is not reported as the reason for this failure.
    errno = 0;
    if (android::base::SetProperty(key, text)) return true;
    const int reason = errno;
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "failed to save %s=%s: %s", key, text.c_str(),
                        reason != 0 ? std::strerror(reason) : "reason unknown");
    return false;
}

}  // namespace

const char* enhanceComponentKey(int32_t item) {
    // The sign is tested before the cast, which would turn a negative item into a huge index.
    if (item < 0 || static_cast<size_t>(item) >= kEnhanceComponentKeys.size()) return nullptr;
    return kEnhanceComponentKeys[static_cast<size_t>(item)];
}

int32_t colorTemperatureCommandValue(int32_t temperature, bool readingMode) {
    // A temperature of 50 gives 130 * 50 / 100 + 70 = 135 in reading mode and 2 * 50 = 100
    // otherwise. The division drops the fraction: 33 gives 42 + 70 = 112.
    if (readingMode) {
        // After the division the value lies well inside the range, so adding 70 cannot overflow.
        return toSigned(130u * toBits(temperature)) / 100 + 70;
    }
    return toSigned(2u * toBits(temperature));
}

// A property read sets errno only when the store itself failed; an absent key leaves it alone.
std::optional<std::string> readTextSetting(const char* key) {
    errno = 0;
    std::string text = android::base::GetProperty(key, "");
    if (errno == 0) return text;
    // Copied at once, since the logging call may change errno.
    const int reason = errno;
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "failed to read %s: %s", key,
                        std::strerror(reason));
    return std::nullopt;
}

std::optional<int32_t> readIntSetting(const char* key, int32_t defaultValue) {
    const std::optional<std::string> text = readTextSetting(key);
    if (!text) return std::nullopt;
    int32_t value = 0;
    // Empty text does not parse, which is how an absent property ends up as the default.
    return android::base::ParseInt(*text, &value, std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max())
                   ? value
                   : defaultValue;
}

std::optional<bool> readBoolSetting(const char* key, bool defaultValue) {
    const std::optional<std::string> text = readTextSetting(key);
    if (!text) return std::nullopt;
    switch (android::base::ParseBool(*text)) {
        case android::base::ParseBoolResult::kTrue:
            return true;
        case android::base::ParseBoolResult::kFalse:
            return false;
        case android::base::ParseBoolResult::kError:
            break;
    }
    return defaultValue;
}

bool writeIntSetting(const char* key, int32_t value) {
    std::ostringstream text;
    text << value;
    return writeSetting(key, text.str());
}

bool writeBoolSetting(const char* key, bool value) {
    std::ostringstream text;
    // Without boolalpha a stream prints a bool as 1 or 0, and ParseBool reads both back.
    text << value;
    return writeSetting(key, text.str());
}

}  // namespace aidl::vendor::display::output
