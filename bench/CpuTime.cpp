/*
 * Reads the kernel's CPU-time clocks of processes and of the calling thread and sums them; one
 * failed reading makes the whole sum -1.
 */
#include "CpuTime.h"

#include <time.h>

namespace bench {
namespace {

int64_t read(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return -1;
    // Widened before multiplying, so that the product is computed in 64 bits.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int64_t processCpuNs(pid_t pid) {
    clockid_t clock;
    // Zero would select the calling process's own clock, so it is refused.
    if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0) return -1;
    return read(clock);
}

int64_t threadCpuNs() {
    return read(CLOCK_THREAD_CPUTIME_ID);
}

int64_t processesCpuNs(const std::vector<pid_t>& processes) {
    int64_t total = 0;
    for (pid_t pid : processes) {
        int64_t ns = processCpuNs(pid);
        if (ns < 0) return -1;
        total += ns;
    }
    return total;
}

int64_t cpuNsOf(const std::vector<pid_t>& processes) {
    const int64_t thread = threadCpuNs();
    const int64_t others = processesCpuNs(processes);
    return thread < 0 || others < 0 ? -1 : thread + others;
}

}  // namespace bench
