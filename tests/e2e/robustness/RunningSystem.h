#pragma once

#include <aidl/vendor/display/output/IDisplayOutputManager.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"

namespace robustness {

using aidl::vendor::display::output::IDisplayOutputManager;

// The instance name displayoutputd registers.
const std::string& serviceInstance();

// composer-host and displayoutputd as separate processes on a test's private registry and
// property store.
class RunningSystem {
  public:
    explicit RunningSystem(const testsupport::ScopedHostDirs& dirs) : mDirs(dirs) {}

    // Starts composer-host with extra flags, tracing every backend call to tracePath().
    bool startComposer(const std::vector<std::string>& flags = {});
    // Starts displayoutputd with extra "NAME=value" environment entries; true once it answers.
    bool startService(const std::vector<std::string>& extraEnv = {});

    testsupport::ChildProcess& composer() { return *mComposer; }
    testsupport::ChildProcess& service() { return *mService; }
    void stopComposer() { mComposer.reset(); }
    void stopService() { mService.reset(); }

    // The backend calls composer-host served so far, one per line.
    std::vector<std::string> traceLines() const;
    const std::string& tracePath() const { return mTracePath; }

  private:
    const testsupport::ScopedHostDirs& mDirs;
    std::string mTracePath;
    int mComposerStarts = 0;
    std::unique_ptr<testsupport::ChildProcess> mComposer;
    std::unique_ptr<testsupport::ChildProcess> mService;
};

// A fresh client of the registered service, or null if it does not answer a call.
std::shared_ptr<IDisplayOutputManager> connectService();

// The resident memory of a process in KiB, from /proc; -1 when unreadable.
long residentKiB(pid_t pid);

}  // namespace robustness
