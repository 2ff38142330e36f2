#pragma once

#include <chrono>
#include <string>

namespace fuzz {

// Points HOST_SERVICE_DIR and HOST_PROPERTY_DIR at fresh private directories (removed at exit),
// sets HOST_HIDL_WAIT_MS to 0 and keeps the logs to errors. Call once, before any platform call.
void setUpHostEnvironment();

const std::string& propertyDir();
const std::string& serviceDir();

// Number of open descriptors of this process, pipes left out: libFuzzer's symbolizer and the
// sanitizers' memory checks hold pipes of their own, so the fuzzers never use pipes themselves.
int openFdCount();

// Waits until at most `limit` descriptors are open (as openFdCount counts them), since a server
// closes what it served on its own schedule. On timeout, lists the open descriptors on stderr and
// aborts, as for a leak.
void expectFdCountAtMost(int limit, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Lists the open descriptors and what they refer to on stderr, for a leak report.
void printOpenFds();

}  // namespace fuzz
