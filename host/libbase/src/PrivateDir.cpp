/*
 * Creates directories with mode 0700 and then checks what really stands at the path, since mkdir
 * reports EEXIST for files and symlinks too.
 */
#include "PrivateDir.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostprops {

bool MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    // For "/a/b" this makes "/a", then "/a/b"; starting at 1 skips the root slash.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsurePrivateDir(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat, unlike stat, does not follow a symlink, so a link fails S_ISDIR.
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace hostprops
