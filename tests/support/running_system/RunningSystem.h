#pragma once

#include <aidl/vendor/display/output/IDisplayOutputManager.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"

namespace testsupport {

// The system as a device runs it: composer-host serving IDisplayConfig and displayoutputd serving
// IDisplayOutputManager, each a real process, on a fresh registry and property store that this
// process (the client) uses too. The service looks for its HAL once, at start: start the composer
// (or register an IDisplayConfig of the test's own) first. Either process can be stopped and
// started again. Every wait is bounded; a failed start leaves the reason in diagnostics().
class RunningSystem {
  public:
    static constexpr std::chrono::milliseconds kStartTimeout = std::chrono::seconds(20);

    // The instance displayoutputd registers, for a client that reaches it by other means.
    static const std::string& serviceInstance();

    RunningSystem() = default;

    RunningSystem(const RunningSystem&) = delete;
    RunningSystem& operator=(const RunningSystem&) = delete;

    // False if the registry and property directories could not be made.
    bool ok() const { return dirs_.ok(); }
    const ScopedHostDirs& dirs() const { return dirs_; }
    // "NAME=value" entries that point another process at this system.
    std::vector<std::string> environment() const { return dirs_.environment(); }

    // Sets a property in this system's store, e.g. ro.build.characteristics before the service
    // starts.
    bool setProperty(const std::string& name, const std::string& value);

    // startComposer(composerFlags), then startService().
    bool start(const std::vector<std::string>& composerFlags = {});

    // Starts composer-host with "--trace tracePath()" and flags, and waits until its default
    // IDisplayConfig instance is registered. A composer already running is killed first.
    bool startComposer(const std::vector<std::string>& flags = {});
    // Starts displayoutputd with extra "NAME=value" environment entries and waits until it
    // answers a call; client() is then its client. A service already running is killed first.
    bool startService(const std::vector<std::string>& extraEnv = {});
    // Another displayoutputd on this system, not waited for and owned by the caller.
    std::unique_ptr<ChildProcess> spawnService(const std::vector<std::string>& extraEnv = {}) const;

    // Kill (SIGKILL) and reap; no-ops when not running.
    void stopComposer();
    void stopService();

    // Null before the first start.
    ChildProcess* composer() const { return composer_.get(); }
    ChildProcess* service() const { return service_.get(); }

    // The client of the last startService(); null if the service never answered.
    const std::shared_ptr<aidl::vendor::display::output::IDisplayOutputManager>& client() const {
        return client_;
    }
    // A fresh client once the registered service answers a call; null if it does not in time.
    // A zero timeout asks whether it answers now.
    std::shared_ptr<aidl::vendor::display::output::IDisplayOutputManager> connect(
            std::chrono::milliseconds timeout = kStartTimeout) const;

    // The backend calls composer-host served so far, one "<operation> <args>" line each, across
    // restarts.
    std::vector<std::string> traceLines() const;
    // Those of them that the composer of the last startComposer() served, e.g. a restore that
    // the service pushes to a restarted composer.
    std::vector<std::string> traceLinesSinceComposerStart() const;
    const std::string& tracePath() const { return tracePath_; }

    // The processes' stderr, for a failure message.
    std::string diagnostics() const;

  private:
    ScopedHostDirs dirs_;
    std::string tracePath_ = dirs_.ok() ? dirs_.root() + "/trace.txt" : std::string();
    // How many trace lines came before the last startComposer().
    size_t composerTraceStart_ = 0;
    std::unique_ptr<ChildProcess> composer_;
    std::unique_ptr<ChildProcess> service_;
    std::shared_ptr<aidl::vendor::display::output::IDisplayOutputManager> client_;
};

}  // namespace testsupport
