#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "displayoutputctl/Command.h"
#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/Reply.h"

namespace displayoutputctl {

// The service as the tool sees it: one transaction at a time, arguments written in order.
class Transport {
  public:
    virtual ~Transport() = default;

    // Sends code with args, reads the status header and, when it is ok, a result of type result.
    virtual Reply call(uint32_t code, const std::vector<Argument>& args, AidlType result) = 0;

    // Sends code with args and returns every int32 word of the reply, the status header included.
    virtual Reply callRaw(uint32_t code, const std::vector<Argument>& args) = 0;
};

// Connects to the service, waiting up to waitMs for it to appear; each call then waits up to
// timeoutMs for its reply. Null with *error set when it does not appear.
using Connector =
        std::function<std::unique_ptr<Transport>(int waitMs, int timeoutMs, std::string* error)>;

// Fetches the display HAL's own debug text; nullopt with *error set when it cannot.
using HalDebugFetcher = std::function<std::optional<std::string>(std::string* error)>;

}  // namespace displayoutputctl
