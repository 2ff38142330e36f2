#pragma once

#include <optional>
#include <string>

#include "displayoutputctl/Command.h"
#include "displayoutputctl/ServiceFacts.h"
#include "displayoutputctl/Transport.h"

namespace displayoutputctl {

// Why an operation answered a failure.
struct Explanation {
    // "noHalClient", "blackWhiteMode", "tvPlatform", "portType", "hal" (the HAL's own code) or
    // "unknown" (a -1 whose source the tool cannot tell).
    std::string cause;
    // One sentence for a person, e.g. "black-white mode is on and holds saturation at 0".
    std::string reason;
    // The service refused on its own; false for the HAL's code and for an unknown cause.
    bool serviceRefused = false;
};

// The cause of a setter's failure code (the Status rule's non-zero answer), found by the
// service's own rules for -1 and by asking service for what they depend on (black-white mode,
// the display's port type, whether it has a HAL client); facts keeps what was learned.
Explanation explainStatus(Transport& service, const Command& command, int32_t code,
                          ServiceFacts* facts, const PropertyReader& readProperty = {});

// "refused: black-white mode is on ..." or "failed: EINVAL, Invalid argument, answered by the
// HAL": what the text form shows after the code.
std::string explanationMeaning(int32_t code, const Explanation& why);

}  // namespace displayoutputctl
