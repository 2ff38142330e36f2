#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "ChildProcess.h"

namespace testsupport {

// Runs body in a forked child of this process, which ends with body's result through _exit.
// The status once it ended within timeout; else nullopt, and the child is killed and reaped, so
// a child that hangs (on a lock it inherited, say) fails the test instead of stalling it.
std::optional<ExitStatus> runForked(const std::function<int()>& body,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testsupport
