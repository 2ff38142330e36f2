#pragma once

#include <cstddef>

namespace android::hardware {

// Sets how many threads serve this process's registered HIDL services. When callerWillJoin the
// calling thread counts as one of them and joins later through joinRpcThreadpool(); the others
// start serving now.
void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);

// Serves on the calling thread and does not return in normal operation. Aborts when the pool was
// not configured first.
void joinRpcThreadpool();

}  // namespace android::hardware
