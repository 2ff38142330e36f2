#pragma once

#include <optional>
#include <string>

namespace displayoutputctl {

// The text of IDisplayConfig::dumpDebugInfo from the HAL instance "default", fetched as a HIDL
// client the way `lshal debug` reaches a HAL. nullopt with *error set when there is no such
// instance or the call fails.
std::optional<std::string> fetchHalDebugInfo(std::string* error);

// The instance it asks, for messages.
const std::string& halInstanceName();

}  // namespace displayoutputctl
