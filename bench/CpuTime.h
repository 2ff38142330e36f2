#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace bench {

// CPU time (user + system) in nanoseconds, -1 when it cannot be read: of a whole process, every
// thread it has or had; of the calling thread.
int64_t processCpuNs(pid_t pid);
int64_t threadCpuNs();

// The CPU time of the given processes together, and of the calling thread with them.
int64_t processesCpuNs(const std::vector<pid_t>& processes);
int64_t cpuNsOf(const std::vector<pid_t>& processes);

}  // namespace bench
