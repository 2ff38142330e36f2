/*
 * Gives a file descriptor a single owner through moves without copies; -1 means that nothing is
 * held.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace composer {

// Owns one file descriptor and closes it when replaced or destroyed.
class ScopedFd {
  public:
    ScopedFd() = default;
    explicit ScopedFd(int fd) : mFd(fd) {}
    ~ScopedFd() { reset(); }

    ScopedFd(ScopedFd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept {
        // other gives up its number before the descriptor held here is closed, so no descriptor
        // has two owners.
        if (this != &other) reset(std::exchange(other.mFd, -1));
        return *this;
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;

    int get() const { return mFd; }
    bool ok() const { return mFd >= 0; }
    void reset(int fd = -1) {
        // The old descriptor is closed first, so fd must not be the one already held.
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
    }

  private:
    int mFd = -1;
};

}  // namespace composer
