/*
 * Descriptor ownership moves from holder to holder and is never copied: release() leaves -1
 * behind, so the former holder closes nothing.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace hostipc {

// Owns one file descriptor and closes it when destroyed.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : mFd(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : mFd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return mFd; }
    bool ok() const { return mFd >= 0; }
    int release() { return std::exchange(mFd, -1); }
    // Closes the old descriptor before storing the new one, so fd must not be the number already
    // held.
    void reset(int fd = -1) {
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
    }

  private:
    int mFd = -1;
};

}  // namespace hostipc
