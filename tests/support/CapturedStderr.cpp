/*
 * Swaps fd 2 for a temporary file in the constructor and puts it back in the destructor, while
 * text() reads the file by its path.
 */
#include "CapturedStderr.h"

#include <stdlib.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "TempDir.h"

namespace testsupport {

CapturedStderr::CapturedStderr() {
    std::string pattern = tempRoot() + "/displayoutput-stderr-XXXXXX";
    android::base::unique_fd file(mkstemp(pattern.data()));
    if (!file.ok()) return;
    path_ = pattern;
    // Flushed first so that text buffered earlier still goes to the real stderr.
    fflush(stderr);
    saved_.reset(dup(STDERR_FILENO));
    // Clearing saved_ makes ok() false when the redirect failed.
    if (saved_.ok() && dup2(file.get(), STDERR_FILENO) < 0) saved_.reset();
}

CapturedStderr::~CapturedStderr() {
    if (saved_.ok()) {
        fflush(stderr);
        dup2(saved_.get(), STDERR_FILENO);
    }
    if (!path_.empty()) unlink(path_.c_str());
}

std::string CapturedStderr::text() const {
    fflush(stderr);
    return readFile(path_);
}

}  // namespace testsupport
