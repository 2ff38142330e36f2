// On a device the service manager is the registry; it is always there.
#include "displayoutputctl/ServiceRegistry.h"

namespace displayoutputctl {

ServiceRegistry serviceRegistry() {
    return {};
}

}  // namespace displayoutputctl
