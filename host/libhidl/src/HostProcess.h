#pragma once

#include <hidl/HidlHostStub.h>
#include <hostipc/Server.h>
#include <utils/Errors.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace android::hardware::details {

// This process's serving side: one transport server for every registered HIDL instance, and the
// threads that serve it. It lives until the process ends, as serving threads never stop.
class HostProcess {
  public:
    static HostProcess& self();

    // Serves instance through stub. Registering an instance again from this process replaces
    // the object served, as the platform lets a process re-register its own name.
    status_t addInstance(const std::string& instance, std::shared_ptr<HostStub> stub);
    void configure(size_t maxThreads, bool callerWillJoin);
    // Serves on the calling thread; aborts when configure() was never called.
    void join();

  private:
    HostProcess() = default;
    hostipc::Server& serverLocked();
    void startThreadsLocked(size_t total);

    // The stub an instance's handler serves, swapped on re-registration.
    struct Slot {
        std::mutex lock;
        std::shared_ptr<HostStub> stub;
    };

    std::mutex mLock;
    std::unique_ptr<hostipc::Server> mServer;
    std::map<std::string, std::shared_ptr<Slot>> mSlots;  // by socket path
    bool mConfigured = false;
    size_t mBackgroundThreads = 0;
};

}  // namespace android::hardware::details
