#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace bench {

// Starts a program for a benchmark: quiet (its stdout to stdoutFd when given, else /dev/null) and
// killed with the benchmark, so that a run stopped with Ctrl-C leaves nothing behind. env holds
// "NAME=value" entries added to this process's environment. Null when it could not be started.
inline std::unique_ptr<testsupport::ChildProcess> spawn(const std::vector<std::string>& argv,
                                                        int stdoutFd = -1,
                                                        const std::vector<std::string>& env = {}) {
    testsupport::ChildOptions options;
    options.env = env;
    options.dieWithParent = true;
    options.discardOutput = true;
    options.stdoutFd = stdoutFd;
    auto child = std::make_unique<testsupport::ChildProcess>(
            argv.at(0), std::vector<std::string>(argv.begin() + 1, argv.end()), options);
    return child->started() ? std::move(child) : nullptr;
}

// True when the child ended on its own with status 0.
inline bool exitedCleanly(testsupport::ChildProcess* child) {
    if (child == nullptr) return false;
    const auto status = child->waitForExit();
    return status && status->exited && status->code == 0;
}

}  // namespace bench
