/*
 * Fills a freshly created temporary next to the target and renames it into place, so a failed
 * create, write or rename leaves the target as it was. createTemporary supplies the descriptor, or
 * leaves in errno the reason that writeUrlFile puts into its message.
 */
#include "UrlFile.h"

#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace console {

namespace {

android::base::unique_fd createTemporary(const std::string& tmp) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    android::base::unique_fd fd(open(tmp.c_str(), flags, 0600));
    if (fd.get() >= 0 || errno != EEXIST) return fd;
    struct stat st {};
    if (lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || unlink(tmp.c_str()) != 0) {
        // lstat and unlink may have changed errno; the caller then reports the name as taken,
        // whatever kept it from being removed.
        errno = EEXIST;
        return fd;
    }
    // Still O_EXCL, so a name that reappears after the unlink makes this fail instead of being
    // opened.
    return android::base::unique_fd(open(tmp.c_str(), flags, 0600));
}

}  // namespace

bool writeUrlFile(const std::string& path, const std::string& text, std::string* error) {
    const std::string tmp = path + ".tmp";
    android::base::unique_fd fd = createTemporary(tmp);
    if (fd.get() < 0) {
        *error = tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = tmp + ": " + std::strerror(errno);
            unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Closed before the rename, so the final name appears with no writer left on the file.
    fd.reset();
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = path + ": " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace console
