#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh temporary root with a service registry and a property store inside, exported through
// HOST_SERVICE_DIR and HOST_PROPERTY_DIR (and HOST_HIDL_WAIT_MS, "0" unless given) for this
// process and the children it starts. The destructor restores the previous variables and
// removes the tree.
class ScopedHostDirs {
  public:
    ScopedHostDirs();
    // hidlWaitMs: the HOST_HIDL_WAIT_MS to set; nullopt leaves the variable as it is.
    explicit ScopedHostDirs(std::optional<std::string> hidlWaitMs);
    ~ScopedHostDirs();

    ScopedHostDirs(const ScopedHostDirs&) = delete;
    ScopedHostDirs& operator=(const ScopedHostDirs&) = delete;

    // False if the directories could not be made; the other calls then return empty paths.
    bool ok() const { return !root_.empty(); }
    const std::string& root() const { return root_; }
    const std::string& serviceDir() const { return serviceDir_; }
    const std::string& propertyDir() const { return propertyDir_; }

    // "NAME=value" entries of the variables set, for a child's environment.
    std::vector<std::string> environment() const;

  private:
    void setVariable(const std::string& name, const std::string& value);

    std::string root_;
    std::string serviceDir_;
    std::string propertyDir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::vector<std::string> environment_;
};

// Removes a directory tree without following symlinks. True if it is gone.
bool removeTree(const std::string& path);

}  // namespace testsupport
