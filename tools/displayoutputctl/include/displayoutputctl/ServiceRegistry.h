#pragma once

#include <string>

namespace displayoutputctl {

// Where the service is looked up. On a device that is the service manager; the host build keeps
// its registry in a directory, which a client reports and never creates.
struct ServiceRegistry {
    bool directory = false;   // a host registry directory, not the service manager
    std::string path;         // the directory searched
    bool configured = false;  // HOST_SERVICE_DIR names it
    bool exists = true;       // the directory is there (looking into it would otherwise make it)
};

ServiceRegistry serviceRegistry();

}  // namespace displayoutputctl
