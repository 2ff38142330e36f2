#pragma once

#include <android-base/unique_fd.h>

#include <string>

namespace testsupport {

// Sends this process's stderr (fd 2) to a temporary file while it lives, so a test can read what
// the default logger wrote. Not for use from several threads at once.
class CapturedStderr {
  public:
    CapturedStderr();
    ~CapturedStderr();

    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    bool ok() const { return saved_.ok(); }
    // Everything written so far.
    std::string text() const;

  private:
    android::base::unique_fd saved_;  // the real stderr, put back on destruction
    std::string path_;
};

}  // namespace testsupport
