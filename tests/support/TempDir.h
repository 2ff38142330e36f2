#pragma once

#include <string>

namespace testsupport {

// Where temporary files go: TMPDIR when it is an absolute path, else /tmp.
std::string tempRoot();

// A fresh private directory (mode 0700) under TMPDIR, else /tmp, removed with its content on
// destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty if the directory could not be made.
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace testsupport
