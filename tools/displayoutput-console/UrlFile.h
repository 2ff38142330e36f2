#pragma once

#include <string>

namespace console {

// Writes text to path whole, so that a script waiting for the file never reads half a URL: to
// path + ".tmp" (created 0600; a symlink there is refused, a file left by a crash replaced), then
// renamed over path. False with *error set when it cannot.
bool writeUrlFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace console
