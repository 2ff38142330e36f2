#include "ConnectionLimit.h"

#include <errno.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace hostipc {
namespace {

constexpr size_t kDefaultMaxConnections = 1024;
constexpr size_t kPeerShareDivisor = 8;
constexpr size_t kMinPeerConnections = 16;

size_t defaultLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kDefaultMaxConnections;
    }
    // A soft limit of 256 gives 128, 4096 gives 1024, and 0 or 1 still gives 1.
    return std::clamp<size_t>(limit.rlim_cur / 2, 1, kDefaultMaxConnections);
}

}  // namespace

size_t maxConnections() {
    const char* text = std::getenv("HOST_IPC_MAX_CONNECTIONS");
    if (text == nullptr || *text == '\0') return defaultLimit();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // strtoull accepts leading blanks and a minus sign, wrapping "-1" to a huge value, so the
    // first character must be a digit.
    if (*text < '0' || *text > '9' || errno != 0 || *end != '\0' || value == 0) {
        std::fprintf(stderr, "hostipc: HOST_IPC_MAX_CONNECTIONS=%s is not a positive number\n",
                     text);
        return defaultLimit();
    }
    return static_cast<size_t>(value);
}

size_t maxPeerConnections(size_t total) {
    return std::max(std::min(total, kMinPeerConnections), total / kPeerShareDivisor);
}

}  // namespace hostipc
