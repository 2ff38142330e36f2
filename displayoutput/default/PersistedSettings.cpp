#include "PersistedSettings.h"

#include <android-base/properties.h>

#include <array>
#include <limits>
#include <sstream>

namespace aidl::vendor::display::output {

namespace {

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
    return -static_cast<int32_t>(~bits) - 1;
}

uint32_t toBits(int32_t value) {
    return static_cast<uint32_t>(value);
}

}  // namespace

const char* enhanceComponentKey(int32_t item) {
    if (item < 0 || static_cast<size_t>(item) >= kEnhanceComponentKeys.size()) return nullptr;
    return kEnhanceComponentKeys[static_cast<size_t>(item)];
}

int32_t colorTemperatureCommandValue(int32_t temperature, bool readingMode) {
    if (readingMode) {
        // After the division the value lies well inside the range, so adding 70 cannot overflow.
        return toSigned(130u * toBits(temperature)) / 100 + 70;
    }
    return toSigned(2u * toBits(temperature));
}

int32_t readIntSetting(const char* key, int32_t defaultValue) {
    return android::base::GetIntProperty<int32_t>(key, defaultValue,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max());
}

bool readBoolSetting(const char* key, bool defaultValue) {
    return android::base::GetBoolProperty(key, defaultValue);
}

void writeIntSetting(const char* key, int32_t value) {
    std::ostringstream text;
    text << value;
    android::base::SetProperty(key, text.str());
}

void writeBoolSetting(const char* key, bool value) {
    std::ostringstream text;
    text << value;
    android::base::SetProperty(key, text.str());
}

}  // namespace aidl::vendor::display::output
