/*
 * Opens the lock file relative to the directory descriptor, checks what was opened, then polls for
 * an exclusive flock until a deadline. The descriptor reaches mFd only once the lock is taken, so
 * held() stays false on every early return, and mError then carries the reason.
 */
#include "RegistryLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace hostipc {

RegistryLock::RegistryLock(int dirFd, const std::string& dir) {
    const std::string path = dir + "/.lock";
    // Never through a symlink planted in its place, and never blocking on a FIFO.
    UniqueFd fd(
            ::openat(dirFd, ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.ok()) {
        mError = errno == ELOOP ? "refusing " + path + ": it is a symlink"
                                : "cannot open " + path + ": " + std::strerror(errno);
        return;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        mError = "refusing " + path + ": it is not a regular file";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kMaxWait;
    std::chrono::milliseconds pause(1);
    // LOCK_NB because a blocking flock could outlast the deadline; EWOULDBLOCK just means another
    // holder.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            mError = "cannot lock " + path + ": " + std::strerror(errno);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            mError = path + " has been held by another process for over " +
                     std::to_string(kMaxWait.count()) + " ms";
            return;
        }
        std::this_thread::sleep_for(pause);
        // Pauses run 1, 2, 4, 8, 16, then 20 ms: a brief hold is noticed quickly, a long one costs
        // few wake-ups.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    mFd = std::move(fd);
}

}  // namespace hostipc
