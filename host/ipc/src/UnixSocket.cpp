/*
 * Builds AF_UNIX addresses and opens close-on-exec SOCK_SEQPACKET connections to them. Both
 * UnixAddress constructors go through assign() and leave the outcome in mOk, which connectTo()
 * tests before it creates a socket. peerCredentials() stands apart and works on a socket that is
 * already connected.
 */
#include "UnixSocket.h"

#include <errno.h>
#include <fcntl.h>

#include <cstring>

namespace hostipc {

UnixAddress::UnixAddress(const std::string& path) {
    mAddress.sun_family = AF_UNIX;
    if (assign(path)) {
        mOk = true;
        return;
    }
    const size_t slash = path.rfind('/');
    // With no slash, or only a leading one, there is no directory part to open, so the address
    // stays not ok.
    if (slash == std::string::npos || slash == 0) return;
    mDirectory.reset(::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!mDirectory.ok()) return;
    // The slash stays with the name: descriptor 7 and "/deep/dir/sock" give
    // "/proc/self/fd/7/sock".
    mOk = assign("/proc/self/fd/" + std::to_string(mDirectory.get()) + path.substr(slash));
}

UnixAddress::UnixAddress(int dirFd, const std::string& name) {
    mAddress.sun_family = AF_UNIX;
    mOk = name.find('/') == std::string::npos &&
          assign("/proc/self/fd/" + std::to_string(dirFd) + "/" + name);
}

bool UnixAddress::assign(const std::string& path) {
    // Keeps a byte for the terminating NUL: of Linux's 108, a path may use 107.
    if (path.empty() || path.size() >= sizeof(mAddress.sun_path)) return false;
    std::memcpy(mAddress.sun_path, path.c_str(), path.size() + 1);
    return true;
}

UniqueFd connectTo(const std::string& path) {
    return connectTo(UnixAddress(path));
}

UniqueFd connectTo(const UnixAddress& address) {
    if (!address.ok()) {
        errno = ENAMETOOLONG;
        return UniqueFd();
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.ok()) return fd;
    int rc;
    do {
        rc = ::connect(fd.get(), address.get(), address.size());
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return UniqueFd();
    return fd;
}

bool peerCredentials(int fd, pid_t* pid, uid_t* uid) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    *pid = cred.pid;
    *uid = cred.uid;
    return true;
}

}  // namespace hostipc
