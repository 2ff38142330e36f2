/*
 * Chooses CPUs for a row's processes by measured load and pins threads and processes to them.
 * planCpus() compares two readings of /proc/stat, orders the allowed CPUs from least to most busy
 * and either repeats the first one or spreads the processes over cores. A Pinning object applies
 * single CPUs and keeps the mask it found at construction, which its destructor puts back on
 * whatever was pinned through it.
 */
#include "Placement.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace bench {
namespace {

// Long enough to tell a CPU that other builds keep busy from an idle one.
constexpr auto kLoadSampleWindow = std::chrono::milliseconds(100);

std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
    return cpus;
}

// Busy and total jiffies of each CPU since boot.
std::map<int, std::pair<uint64_t, uint64_t>> cpuTimes() {
    std::map<int, std::pair<uint64_t, uint64_t>> times;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        // Keeps lines such as "cpu0 ..." and drops the summary line, whose fourth character is a
        // space, and the unrelated ones.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        fields >> cpu;
        uint64_t value = 0;
        uint64_t total = 0;
        uint64_t idle = 0;
        for (int i = 0; fields >> value; ++i) {
            // idle and iowait; guest time is already counted in user time.
            if (i == 3 || i == 4) idle += value;
            // For fields 100 0 50 800 50 0 0 0 20 0 the total is 1000, idle is 850 and busy 150.
            if (i < 8) total += value;
        }
        times[cpu] = {total - idle, total};
    }
    return times;
}

// The physical core a CPU belongs to; a CPU without topology counts as a core of its own.
std::string coreOf(int cpu) {
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    std::ifstream package(base + "physical_package_id");
    std::ifstream core(base + "core_id");
    std::string p;
    std::string c;
    if (!(package >> p) || !(core >> c)) return "cpu" + std::to_string(cpu);
    // Core numbers can repeat between packages, so the package is part of the key.
    return p + ":" + c;
}

bool setAffinity(pid_t tid, const cpu_set_t& set) {
    return sched_setaffinity(tid, sizeof(set), &set) == 0;
}

// Every thread of a process, pinned one by one.
bool setProcessAffinity(pid_t pid, const cpu_set_t& set) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (tasks == nullptr) return false;
    bool ok = true;
    bool any = false;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        any = true;
        // setAffinity() stands before && so that the remaining threads are still tried after one
        // fails.
        ok = setAffinity(static_cast<pid_t>(std::atoi(entry->d_name)), set) && ok;
    }
    closedir(tasks);
    return ok && any;
}

cpu_set_t single(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

}  // namespace

const char* placementId(Placement placement) {
    return placement == Placement::kOneCpu ? "OneCpu" : "OwnCpus";
}

std::optional<CpuPlan> planCpus(Placement placement, size_t processes, std::string* whyNot) {
    std::vector<int> allowed = allowedCpus();
    if (allowed.empty()) {
        *whyNot = "the CPUs of this process are unknown";
        return std::nullopt;
    }
    // The own-CPU placement needs three CPUs for every row, so that all rows are comparable.
    if (placement == Placement::kOwnCpus && allowed.size() < 3) {
        *whyNot = "fewer than 3 CPUs (" + std::to_string(allowed.size()) + " available)";
        return std::nullopt;
    }

    auto before = cpuTimes();
    std::this_thread::sleep_for(kLoadSampleWindow);
    auto after = cpuTimes();
    auto busy = [&](int cpu) {
        auto b = before[cpu];
        auto a = after[cpu];
        uint64_t total = a.second - b.second;
        // Going from 150 of 1000 to 155 of 1010 gives 5 / 10 = 0.5; a CPU with no ticks in between
        // counts as idle.
        return total == 0 ? 0.0 : static_cast<double>(a.first - b.first) / total;
    };
    std::stable_sort(allowed.begin(), allowed.end(),
                     [&](int l, int r) { return busy(l) < busy(r); });

    CpuPlan plan;
    if (placement == Placement::kOneCpu) {
        plan.cpus.assign(processes, allowed.front());
        return plan;
    }
    std::set<std::string> cores;
    for (int cpu : allowed) {
        if (plan.cpus.size() == processes) break;
        // The first CPU seen of a core is its least busy one. With CPUs 0 and 1 on one core, 2 and
        // 3 on another, and the order 2, 0, 3, 1, three processes get 2 and 0 here and 3 from the
        // fill below.
        if (cores.insert(coreOf(cpu)).second) plan.cpus.push_back(cpu);
    }
    if (plan.cpus.size() < processes) {
        // Not enough cores: fill up with the least busy SMT siblings.
        plan.note = "SMT siblings share a core";
        for (int cpu : allowed) {
            if (plan.cpus.size() == processes) break;
            if (std::find(plan.cpus.begin(), plan.cpus.end(), cpu) == plan.cpus.end()) {
                plan.cpus.push_back(cpu);
            }
        }
    }
    return plan;
}

Pinning::Pinning() {
    CPU_ZERO(&mOriginal);
    mHaveOriginal = sched_getaffinity(0, sizeof(mOriginal), &mOriginal) == 0;
}

Pinning::~Pinning() {
    if (!mHaveOriginal) return;
    for (pid_t pid : mProcesses) setProcessAffinity(pid, mOriginal);
    // Thread id 0 means the calling thread, so the object must be destroyed on the thread it
    // pinned.
    if (mThreadPinned) setAffinity(0, mOriginal);
}

bool Pinning::pinThisThread(int cpu) {
    if (!mHaveOriginal) return false;
    mThreadPinned = true;
    return setAffinity(0, single(cpu));
}

bool Pinning::pinProcess(pid_t pid, int cpu) {
    if (!mHaveOriginal || pid <= 0) return false;
    // Listed before the attempt, because a failure can leave some threads pinned that the
    // destructor has to reset.
    mProcesses.push_back(pid);
    return setProcessAffinity(pid, single(cpu));
}

}  // namespace bench
