#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace bench {

// Context switches, voluntary and not, of the calling thread and of every thread the given
// processes run now; -1 when they cannot be read. On one CPU each switch is a hand-over the call
// pays for, so a row that switches more than its floor shows where its time goes.
int64_t contextSwitchesOf(const std::vector<pid_t>& processes);

}  // namespace bench
