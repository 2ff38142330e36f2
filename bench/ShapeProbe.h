#pragma once

#include <string>

#include "CallRows.h"
#include "CallShape.h"

namespace bench {

// The shape of a row's call as the current code sends it, measured once per run: a private
// composer-host and displayoutputd, with a FrameRelay between the client and the service and
// another between the service and its HAL, serve each call a few times and the relays note every
// message. Null, with the reason in *error, when it could not be measured.
const CallShape* measuredShape(const CallRow& row, std::string* error);

}  // namespace bench
