#pragma once

#include <chrono>

namespace android::hardware::details {

// How long getService waits for an instance not registered yet: $HOST_HIDL_WAIT_MS when it holds
// a non-negative decimal number of milliseconds, else 5 seconds.
std::chrono::milliseconds serviceWaitTime();

}  // namespace android::hardware::details
