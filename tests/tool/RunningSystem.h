#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Subprocess.h"

namespace tooltest {

// composer-host and displayoutputd running in a fresh registry and property store, and the tool
// pointed at them.
class RunningSystem {
  public:
    enum class Platform { Default, Tv };

    // Starts both and waits until the service answers; false with *error when it does not.
    bool start(Platform platform, std::string* error);

    // Runs displayoutputctl with args against this system.
    Result tool(const std::vector<std::string>& args, const std::string& input = "") const;

    // The environment that points a process at this system.
    EnvChanges environment() const;

    Subprocess* service() { return mService.get(); }

  private:
    TempDir mDir;
    std::unique_ptr<Subprocess> mComposer;
    std::unique_ptr<Subprocess> mService;
};

// Runs displayoutputctl in an environment of its own.
Result runTool(const std::vector<std::string>& args, const EnvChanges& env,
               const std::string& input = "");

}  // namespace tooltest
