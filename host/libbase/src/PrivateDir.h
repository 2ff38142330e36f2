#pragma once

#include <string>

namespace hostprops {

// Creates path and any missing parents with mode 0700. True if it is a directory afterwards.
bool MakeDirs(const std::string& path);

// Creates path with mode 0700, or accepts it if it already is a real directory (not a symlink)
// owned by this user and closed to everyone else. Guards the default directories in shared
// places like /tmp against another user planting them first.
bool EnsurePrivateDir(const std::string& path);

}  // namespace hostprops
