#pragma once

#include <string>

namespace hostipc {

// The directory that holds one socket per registered instance: $HOST_SERVICE_DIR, else a private
// per-user directory. Created with mode 0700 when missing. Empty if it cannot be made.
std::string registryDir();

// The directory registryDir() stands for, without creating or checking anything: for a client
// that must report where it looked and never make a registry where there is none.
std::string registryDirPath();

// The socket path of an instance name: always a file directly inside registryDir(), whatever the
// name holds (slashes, dots, any byte), and distinct names give distinct paths.
std::string socketPath(const std::string& instance);

}  // namespace hostipc
