/*
 * Forwards the public thread pool calls to the single HostProcess, which holds the server and its
 * threads.
 */
#include <hidl/HidlTransportSupport.h>

#include "HostProcess.h"

namespace android::hardware {

void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
    details::HostProcess::self().configure(maxThreads, callerWillJoin);
}

void joinRpcThreadpool() {
    details::HostProcess::self().join();
}

}  // namespace android::hardware
