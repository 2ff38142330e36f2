#include "WaitSetting.h"

#include <cerrno>
#include <cstdlib>

namespace android::hardware::details {

namespace {
constexpr std::chrono::milliseconds kDefaultWait{5000};
// A day: longer values are taken as a mistake rather than a wish to hang.
constexpr long long kMaxWaitMs = 24LL * 60 * 60 * 1000;
}  // namespace

std::chrono::milliseconds serviceWaitTime() {
    const char* text = std::getenv("HOST_HIDL_WAIT_MS");
    if (text == nullptr || *text < '0' || *text > '9') return kDefaultWait;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > kMaxWaitMs) return kDefaultWait;
    return std::chrono::milliseconds(value);
}

}  // namespace android::hardware::details
