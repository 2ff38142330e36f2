#include "SnapshotFile.h"

#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "trusteddir/TrustedDir.h"

namespace console {

namespace {

// The picture is opened inside its directory only once that has passed the trusted-directory
// check: in a directory that others can write, another user could replace it at any time.
// O_NONBLOCK so that a FIFO put in the picture's place cannot hold the request thread.
android::base::unique_fd openPicture(const std::string& path, struct stat* st, std::string* error) {
    if (path.empty()) {
        *error = "no snapshot file was given (--snapshot FILE)";
        return {};
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string distrust;
    android::base::unique_fd dirFd(trusteddir::openTrustedDir(dir, false, &distrust));
    if (dirFd.get() < 0) {
        *error = "not serving the snapshot " + path + ": " + distrust;
        return {};
    }
    android::base::unique_fd fd(
            openat(dirFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        *error = path + ": " + std::strerror(errno);
        return {};
    }
    if (fstat(fd.get(), st) != 0) {
        *error = path + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISREG(st->st_mode)) {
        *error = path + " is not a regular file";
        return {};
    }
    return fd;
}

std::string versionOf(const struct stat& st) {
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "-" +
           std::to_string(st.st_ino) + "-" + std::to_string(st.st_size);
}

}  // namespace

std::optional<std::string> SnapshotFile::version(std::string* error) const {
    struct stat st {};
    if (openPicture(mPath, &st, error).get() < 0) return std::nullopt;
    return versionOf(st);
}

std::optional<std::string> SnapshotFile::read(std::string* version, std::string* error) const {
    struct stat st {};
    android::base::unique_fd fd = openPicture(mPath, &st, error);
    if (fd.get() < 0) return std::nullopt;
    if (static_cast<unsigned long long>(st.st_size) > kMaxBytes) {
        *error = mPath + " is larger than " + std::to_string(kMaxBytes) + " bytes";
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = mPath + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // The host replaces the file, never writes into it, so a short read means it was truncated
    // by someone else: serve what is there under the version it had.
    bytes.resize(done);
    *version = versionOf(st);
    return bytes;
}

}  // namespace console
