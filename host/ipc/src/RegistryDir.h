#pragma once

#include <sys/types.h>

#include <string>

#include "hostipc/UniqueFd.h"

namespace hostipc {

// The registry directory, open and checked: a real directory owned by this user and not writable
// by group or others, reached through fd from here on so that a swapped path cannot redirect
// what the process binds, connects to or locks.
struct RegistryDir {
    UniqueFd fd;
    std::string path;
    uid_t owner = 0;
};

// Opens registryDir()'s directory. A directory that is refused or cannot be made gives false,
// with errno set and one line on stderr saying why (once per reason and process).
bool openRegistryDir(RegistryDir* out);

// The name of an instance's socket inside the registry directory.
std::string socketName(const std::string& instance);

// Writes "hostipc: <message>" to stderr the first time this process meets it, so that a client
// polling for a service says what is wrong once.
void reportOnce(const std::string& message);

}  // namespace hostipc
