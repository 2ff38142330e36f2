#pragma once

#include <json/value.h>

#include <string>

#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/Reply.h"

namespace displayoutputctl {

// What an operation's answer says, by the operation's guide: whether it is a failure and what
// it means. An answer that carries a failure is never decoded as data.
struct ResultReading {
    bool failed = false;
    // "ok", "DISPLAY_PORT_HDMI", "failed: -22 EINVAL (Invalid argument)"; empty when the value
    // speaks for itself.
    std::string meaning;
    // "result", "ok" and the members that explain the result, for a JSON object.
    Json::Value fields{Json::objectValue};
};

// reply must be ok(): a transport failure or an exception has no result to read.
ResultReading readResult(const Operation& operation, const Reply& reply);

// The result as the text form shows it before its meaning: "1034", "true", "[4, 5, 10]", "done".
std::string resultText(const Reply& reply);

}  // namespace displayoutputctl
