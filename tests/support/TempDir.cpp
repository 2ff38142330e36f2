/*
 * Chooses the root for temporary files and ties a directory created there to an object's lifetime.
 */
#include "TempDir.h"

#include <stdlib.h>

#include "ScopedHostDirs.h"

namespace testsupport {

std::string tempRoot() {
    const char* tmp = getenv("TMPDIR");
    return (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
}

TempDir::TempDir() {
    std::string pattern = tempRoot() + "/displayoutput-tmp-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    if (!path_.empty()) removeTree(path_);
}

}  // namespace testsupport
