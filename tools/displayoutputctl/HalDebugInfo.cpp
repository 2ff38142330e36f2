/*
 * Fetches the display HAL's own debug text over HIDL, returning either that text or nullopt with
 * the reason in *error.
 */
#include "displayoutputctl/HalDebugInfo.h"

#include <vendor/display/config/1.0/IDisplayConfig.h>

namespace displayoutputctl {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::vendor::display::config::V1_0::IDisplayConfig;

const std::string& halInstanceName() {
    static const std::string name = std::string(IDisplayConfig::descriptor) + "/default";
    return name;
}

std::optional<std::string> fetchHalDebugInfo(std::string* error) {
    // No waiting: the service found its HAL at start, so a HAL that is not there now is gone.
    sp<IDisplayConfig> hal = IDisplayConfig::tryGetService("default");
    if (hal == nullptr) {
        *error = halInstanceName() + " is not registered";
        return std::nullopt;
    }
    // Stays unset unless the callback runs, which tells an empty dump from no dump. The callback
    // runs before the call returns, so capturing by reference is sound.
    std::optional<std::string> text;
    Return<void> status = hal->dumpDebugInfo([&](const hidl_string& dump) { text = dump; });
    // The status must be checked on every path, as a failed HIDL Return that is destroyed
    // unchecked aborts the process.
    if (!status.isOk()) {
        *error = "dumpDebugInfo of " + halInstanceName() + " failed: " + status.description();
        return std::nullopt;
    }
    if (!text) {
        *error = "dumpDebugInfo of " + halInstanceName() + " answered no text";
        return std::nullopt;
    }
    return text;
}

}  // namespace displayoutputctl
