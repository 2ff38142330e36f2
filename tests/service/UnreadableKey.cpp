// Stands between the property store and the C library's openat, so that one key's file can be made
// unreadable even for root, which file modes do not stop.
#include "UnreadableKey.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>

namespace servicetest {
namespace {

std::mutex gMutex;
std::string gKey;

bool isUnreadable(const char* path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gKey.empty() || path == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    return gKey == (slash != nullptr ? slash + 1 : path);
}

}  // namespace

UnreadableKey::UnreadableKey(std::string key) {
    std::lock_guard<std::mutex> lock(gMutex);
    gKey = std::move(key);
}

UnreadableKey::~UnreadableKey() {
    std::lock_guard<std::mutex> lock(gMutex);
    gKey.clear();
}

}  // namespace servicetest

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
    using Openat = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (servicetest::isUnreadable(path)) {
        errno = EIO;
        return -1;
    }
    return real(dirFd, path, flags, mode);
}
