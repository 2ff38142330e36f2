#pragma once

#include <json/value.h>

#include <string>

#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/Reply.h"
#include "displayoutputctl/ServiceFacts.h"

namespace displayoutputctl {

// What an operation's answer says, by the operation's guide: whether it is a failure and what
// it means. An answer that carries a failure is never decoded as data.
struct ResultReading {
    bool failed = false;
    // A negative answer that is a value or a failure code, which the interface does not tell
    // apart; not counted as failed.
    bool ambiguous = false;
    // "ok", "DISPLAY_PORT_HDMI", "failed: -22 EINVAL (Invalid argument)"; empty when the value
    // speaks for itself.
    std::string meaning;
    // "result", "ok" and the members that explain the result, for a JSON object.
    Json::Value fields{Json::objectValue};
};

// reply must be ok(): a transport failure or an exception has no result to read. facts, when
// given, settle what a negative answer is where the platform or the HAL client decide it;
// without them such an answer reads as ambiguous rather than as a failure.
ResultReading readResult(const Operation& operation, const Reply& reply,
                         const ServiceFacts* facts = nullptr);

// The result as the text form shows it before its meaning: "1034", "true", "[4, 5, 10]", "done".
std::string resultText(const Reply& reply);

}  // namespace displayoutputctl
