#pragma once

#include <optional>
#include <string>

namespace console {

// The panel picture that composer-host --snapshot keeps: a PNG that it replaces whole (by
// rename) after every change. Its version tells one picture from the next without reading it.
// It is read only from a trusted directory (trusteddir/TrustedDir.h): the user's own, not
// writable by others.
class SnapshotFile {
  public:
    static constexpr size_t kMaxBytes = 64 << 20;

    explicit SnapshotFile(std::string path) : mPath(std::move(path)) {}

    bool configured() const { return !mPath.empty(); }
    const std::string& path() const { return mPath; }

    // The version of the picture there now ("mtime-inode-size"); nullopt with *error set when
    // there is none or it is no regular file.
    std::optional<std::string> version(std::string* error) const;

    // The picture's bytes and their version, read from one open of the file. A symlink is not
    // followed, a file over kMaxBytes is not read.
    std::optional<std::string> read(std::string* version, std::string* error) const;

  private:
    const std::string mPath;
};

}  // namespace console
