/*
 * Adds the calling thread's switches, from getrusage, to those of the given processes, read thread
 * by thread from /proc. The results are running totals, meant to be subtracted. A thread that ends
 * between two readings lowers the later one.
 */
#include "ContextSwitches.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {
namespace {

// The sum of both ctxt_switches lines of one thread's status file.
int64_t threadSwitches(const std::string& statusPath) {
    FILE* file = std::fopen(statusPath.c_str(), "re");
    if (file == nullptr) return -1;
    int64_t total = 0;
    int found = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        const char* colon = std::strchr(line, ':');
        // The voluntary and nonvoluntary lines both contain this text, so one search finds the
        // two.
        if (colon == nullptr || std::strstr(line, "ctxt_switches:") == nullptr) continue;
        total += std::strtoll(colon + 1, nullptr, 10);
        ++found;
    }
    std::fclose(file);
    // A file with only one of the lines counts as unreadable, not as a smaller sum.
    return found == 2 ? total : -1;
}

int64_t processSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    int64_t total = 0;
    while (const dirent* entry = readdir(dir)) {
        // Skips "." and ".."; the other entries are thread ids.
        if (entry->d_name[0] == '.') continue;
        const int64_t switches = threadSwitches(tasks + "/" + entry->d_name + "/status");
        // A thread that ended meanwhile takes its count with it.
        if (switches > 0) total += switches;
    }
    closedir(dir);
    return total;
}

}  // namespace

int64_t contextSwitchesOf(const std::vector<pid_t>& processes) {
    rusage self{};
    if (getrusage(RUSAGE_THREAD, &self) != 0) return -1;
    int64_t total = self.ru_nvcsw + self.ru_nivcsw;
    for (pid_t pid : processes) {
        const int64_t switches = processSwitches(pid);
        // One unreadable process voids the whole sum, which would otherwise look valid but be too
        // low.
        if (switches < 0) return -1;
        total += switches;
    }
    return total;
}

}  // namespace bench
