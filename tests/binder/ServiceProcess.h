#pragma once

#include <string>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace testbinder {

// The test service process in one of its modes, started on fresh registry directories and
// waited for until it has registered.
class ServiceProcess {
  public:
    explicit ServiceProcess(const char* mode)
        : mChild(BINDER_TEST_SERVICE, {mode}, mDirs.environment()) {}

    bool ready() {
        return mDirs.ok() && mChild.started() && testsupport::waitUntil([this] {
                   return mChild.stdoutText().find("ready") != std::string::npos;
               });
    }
    testsupport::ChildProcess& child() { return mChild; }
    testsupport::ScopedHostDirs& dirs() { return mDirs; }

  private:
    testsupport::ScopedHostDirs mDirs;
    testsupport::ChildProcess mChild;
};

}  // namespace testbinder
