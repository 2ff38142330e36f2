#pragma once

#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android/binder_auto_utils.h>

#include <memory>
#include <string>

#include "Children.h"
#include "TempDir.h"

namespace bench {

// composer-host and displayoutputd running on private registry and property directories, shared
// by every row of one run and stopped when the run ends.
class SystemUnderBench {
  public:
    // The running system, started on first use; null if it could not be started.
    static SystemUnderBench* get();

    ~SystemUnderBench();

    // displayoutputd's binder, as a client in this process holds it.
    const ndk::SpAIBinder& binder() const { return mBinder; }
    const std::shared_ptr<aidl::vendor::display::output::IDisplayOutputManager>& service() const {
        return mService;
    }
    pid_t servicePid() const { return mServiceProcess ? mServiceProcess->pid() : -1; }
    pid_t composerPid() const { return mComposerProcess ? mComposerProcess->pid() : -1; }
    // Whether displayoutputd still runs (an ended one is reaped).
    bool serviceRunning() { return mServiceProcess && mServiceProcess->running(); }
    const std::string& propertyDir() const { return mPropertyDir; }

    // Starts displayoutputd; true once it answers on its instance.
    bool startService();
    void stopService();
    // A fresh displayoutputd, and the client handles refreshed to reach it.
    bool restartService();
    // Fresh composer-host and displayoutputd.
    bool restartAll();

    // The instance's binder once it answers a call, else null.
    static ndk::SpAIBinder connect();

  private:
    SystemUnderBench() = default;
    bool start();

    testsupport::TempDir mDir;
    std::string mPropertyDir;
    std::unique_ptr<testsupport::ChildProcess> mComposerProcess;
    std::unique_ptr<testsupport::ChildProcess> mServiceProcess;
    ndk::SpAIBinder mBinder;
    std::shared_ptr<aidl::vendor::display::output::IDisplayOutputManager> mService;
};

}  // namespace bench
