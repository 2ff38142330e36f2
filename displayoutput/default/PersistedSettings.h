#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace aidl::vendor::display::output {

// System properties under which the picture settings survive a restart.
inline constexpr char kSmartBacklightKey[] = "persist.vendor.display.smart_backlight";
inline constexpr char kColorTemperatureKey[] = "persist.vendor.display.color_temperature";
inline constexpr char kReadingModeKey[] = "persist.vendor.display.reading_mode";
inline constexpr char kBlackWhiteModeKey[] = "persist.vendor.display.blackwhite_mode";
inline constexpr char kBuildCharacteristicsKey[] = "ro.build.characteristics";

// The key of an EnhanceItem value 0 to 6; null for every other value, which is never persisted.
const char* enhanceComponentKey(int32_t item);

// The value that setDisplayArgs(display, 3, 8, value) carries for a colour temperature: it folds
// in the reading mode. Products wrap around in 32 bits, without undefined behaviour.
int32_t colorTemperatureCommandValue(int32_t temperature, bool readingMode);

// Reads take any signed 32-bit decimal or hex text; anything else, or no property, yields the
// default. A store that cannot be read yields nothing, with an ERROR line naming the key and the
// reason, so that an unknown value never passes for the default.
std::optional<int32_t> readIntSetting(const char* key, int32_t defaultValue);
std::optional<bool> readBoolSetting(const char* key, bool defaultValue);
// The text of a property, empty when it is absent; nothing, with the same ERROR line, when the
// store cannot be read.
std::optional<std::string> readTextSetting(const char* key);

// Integers are written as decimal text, booleans as "1" or "0". False, with an ERROR line naming
// the key and the reason, when the value was not saved.
bool writeIntSetting(const char* key, int32_t value);
bool writeBoolSetting(const char* key, bool value);

}  // namespace aidl::vendor::display::output
