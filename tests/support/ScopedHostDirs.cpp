/*
 * Builds a private directory tree, points environment variables at it and undoes both on
 * destruction. The constructor fills the path members and exports variables only once both
 * subdirectories exist, so an empty root_ means that nothing was exported. Each old value is
 * recorded before it is overwritten, and the destructor works through those records before it
 * deletes the tree.
 */
#include "ScopedHostDirs.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempDir.h"

namespace testsupport {

namespace {

int removeEntry(const char* path, const struct stat* /*st*/, int /*type*/, struct FTW* /*ftw*/) {
    return remove(path) == 0 ? 0 : -1;
}

}  // namespace

bool removeTree(const std::string& path) {
    if (path.empty()) return false;
    // FTW_DEPTH visits a directory after its content, so remove() finds it empty. The walk's own
    // result is not used: the lstat below decides.
    nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    struct stat st {};
    return lstat(path.c_str(), &st) != 0;
}

ScopedHostDirs::ScopedHostDirs() : ScopedHostDirs(std::string("0")) {}

ScopedHostDirs::ScopedHostDirs(std::optional<std::string> hidlWaitMs) {
    std::string pattern = tempRoot() + "/displayoutput-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    const std::string services = pattern + "/services";
    const std::string properties = pattern + "/properties";
    if (mkdir(services.c_str(), 0700) != 0 || mkdir(properties.c_str(), 0700) != 0) {
        removeTree(pattern);
        return;
    }
    root_ = pattern;
    serviceDir_ = services;
    propertyDir_ = properties;
    setVariable("HOST_SERVICE_DIR", serviceDir_);
    setVariable("HOST_PROPERTY_DIR", propertyDir_);
    if (hidlWaitMs) setVariable("HOST_HIDL_WAIT_MS", *hidlWaitMs);
}

ScopedHostDirs::~ScopedHostDirs() {
    // Newest first, so a name set twice would end with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    if (!root_.empty()) removeTree(root_);
}

std::vector<std::string> ScopedHostDirs::environment() const {
    return environment_;
}

void ScopedHostDirs::setVariable(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
    environment_.push_back(name + "=" + value);
}

}  // namespace testsupport
