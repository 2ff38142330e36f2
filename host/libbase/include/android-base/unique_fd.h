/*
 * Move-only holder in which every way of giving up a descriptor runs through reset(), which closes
 * it, or release(), which hands it to the caller unclosed.
 */
#pragma once

#include <errno.h>
#include <unistd.h>

namespace android {
namespace base {

// Owns a file descriptor and closes it on destruction; -1 means none.
class unique_fd {
  public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        // A self-move must keep the descriptor: release() followed by reset() would only pass it
        // around.
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    void reset(int new_fd = -1) {
        if (fd_ != -1) {
            // close() may change errno, and callers often read errno after a unique_fd has gone
            // out of scope.
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = new_fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace base
}  // namespace android
