#pragma once

#include <sys/types.h>

namespace testsupport {

// The resident set size of a process in KiB, from /proc/PID/status; -1 when unreadable.
long residentKiB(pid_t pid);

}  // namespace testsupport
