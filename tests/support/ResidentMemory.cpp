/*
 * Scans the kernel's status text for the VmRSS label and converts the number behind it.
 */
#include "ResidentMemory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // strtol skips the blanks after the six-character label and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace testsupport
