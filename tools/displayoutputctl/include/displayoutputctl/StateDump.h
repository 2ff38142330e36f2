#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "displayoutputctl/ServiceFacts.h"
#include "displayoutputctl/Transport.h"

namespace displayoutputctl {

// Displays 0 to kProbedDisplays - 1 are asked for their port type when none are named.
inline constexpr int32_t kProbedDisplays = 8;

struct StateRequest {
    // Empty: every probed display that reports a port type, or 0 and 1 when none does.
    std::vector<int32_t> displays;
    // Set: the state gets the HAL's own debug text under "hal".
    HalDebugFetcher halDebug;
    // Empty: the system property, as the service reads it.
    PropertyReader readProperty;
};

// The whole state of the service and its displays, read through service, as one object:
//   {"ok": bool, "error": text when a transaction failed and the dump stopped,
//    "sections": [{"id", "title", "display"?, "reported"?, "requested"?, "items": [
//        {"key", "label", "operation"?, "value", "ok", "meaning", ...}]}],
//    "hal": {"instance", "ok", "text" | "error"} when asked for}
// Items keep the meaning fields of a single call (errorName, name, portType, ...). This is what
// `displayoutputctl dump --json` prints.
Json::Value collectState(Transport& service, const StateRequest& request);

// 0, or 1 when a transaction or the HAL's text failed, or 3 when a display named in the request
// answered no port type.
int stateExitStatus(const Json::Value& state);

}  // namespace displayoutputctl
