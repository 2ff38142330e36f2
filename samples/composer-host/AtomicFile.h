#pragma once

#include <cstddef>
#include <string>

namespace composer {

// Replaces the file `name` inside the open directory dirFd so that a reader sees either the old or
// the new file, never part of one: writes a temporary of a fresh random name in that directory
// (".<name>.XXXXXX", created O_EXCL|O_NOFOLLOW, so nothing planted there is ever written through
// or removed), fsyncs it, renames it over name and fsyncs the directory. A symlink at name itself
// is replaced, not followed. dirPath names the directory in messages. False with *error set on
// failure; the file is then untouched and no temporary is left.
bool replaceFileAtomically(int dirFd, const std::string& dirPath, const std::string& name,
                           const void* data, size_t size, std::string* error);

}  // namespace composer
