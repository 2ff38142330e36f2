// The host build's registry: a directory of sockets, from HOST_SERVICE_DIR or the stand-in's
// per-user default.
#include <hostipc/Registry.h>
#include <sys/stat.h>

#include <cstdlib>

#include "displayoutputctl/ServiceRegistry.h"

namespace displayoutputctl {

ServiceRegistry serviceRegistry() {
    ServiceRegistry registry;
    registry.directory = true;
    const char* configured = std::getenv("HOST_SERVICE_DIR");
    registry.configured = configured != nullptr && configured[0] != '\0';
    registry.path = hostipc::registryDirPath();
    struct stat st {};
    registry.exists = stat(registry.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return registry;
}

}  // namespace displayoutputctl
