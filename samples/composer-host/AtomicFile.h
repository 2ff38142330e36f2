#pragma once

#include <cstddef>
#include <string>

namespace composer {

// Replaces path's content so that a reader sees either the old or the new file, never part of
// one: writes "<path>.tmp" in the same directory, fsyncs it, renames it over path and fsyncs the
// directory. The temporary is created exclusively and never through a symlink: one left by a
// crash (a regular file of ours) is removed first, anything else there is refused. A symlink at
// path itself is replaced, not followed. False with *error set on failure; path is then untouched.
bool replaceFileAtomically(const std::string& path, const void* data, size_t size,
                           std::string* error);

}  // namespace composer
