#pragma once

#include "hostipc/Message.h"
#include "hostipc/UniqueFd.h"

namespace robustness {

// A non-blocking connection to displayoutputd that speaks the wire format directly, or an invalid
// fd when the service does not take it.
hostipc::UniqueFd rawConnect();

// A well-formed getDisplayOutputCurDataspaceMode(0), as a proxy would send it.
hostipc::Message wellFormedRequest();

// A ping, which the binder runtime answers without calling into the service.
hostipc::Message pingRequest();

}  // namespace robustness
