#pragma once

#include <string>
#include <vector>

namespace hostipc {

// The directory that holds one socket per registered instance: $HOST_SERVICE_DIR, else a private
// per-user directory under XDG_RUNTIME_DIR, TMPDIR or /tmp. Created with mode 0700 when missing.
// Empty, with one line on stderr, if it cannot be made or is not a real directory owned by this
// user and closed to writes by group and others.
std::string registryDir();

// The directory registryDir() stands for, without creating or checking anything: for a client
// that must report where it looked and never make a registry where there is none.
std::string registryDirPath();

// The socket path of an instance name: always a file directly inside registryDir(), whatever the
// name holds (slashes, dots, any byte), and distinct names give distinct paths.
std::string socketPath(const std::string& instance);

// The instance names that have a socket in registryDir(), sorted: every instance registered since
// the directory was made, also one whose process has gone since. Empty when there is no usable
// registry.
std::vector<std::string> registeredInstances();

}  // namespace hostipc
