#pragma once

#include <sched.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace bench {

// Where a row's processes run. A row and its floor always get the same placement.
enum class Placement {
    kOneCpu,   // every process on the same CPU: wake-ups never cross CPUs
    kOwnCpus,  // each process on a CPU of its own, on distinct cores where there are enough
};

const char* placementId(Placement placement);

// The CPU of each process of a row, in the order client, service, HAL (or the floor's processes in
// the same order).
struct CpuPlan {
    std::vector<int> cpus;
    std::string note;  // what the plan had to give up, if anything
};

// The least busy allowed CPUs over a short look at /proc/stat, for `processes` processes. Null,
// with the reason in *whyNot, when the placement needs more CPUs than this process may use.
std::optional<CpuPlan> planCpus(Placement placement, size_t processes, std::string* whyNot);

// Pins the calling thread and whole processes (every thread they have now; threads they start
// later inherit it) to single CPUs, and gives all of them the CPUs this process had back when
// destroyed.
class Pinning {
  public:
    Pinning();
    ~Pinning();
    Pinning(const Pinning&) = delete;
    Pinning& operator=(const Pinning&) = delete;

    bool pinThisThread(int cpu);
    bool pinProcess(pid_t pid, int cpu);

  private:
    cpu_set_t mOriginal;
    bool mHaveOriginal = false;
    bool mThreadPinned = false;
    std::vector<pid_t> mProcesses;
};

}  // namespace bench
