/*
 * Runs the one transport server of this process and the threads that serve it. Each registered
 * socket path has a Slot, shared between mSlots and the handler given to the server, so
 * registering again swaps the stub without touching the server. mLock guards the setup state,
 * while a slot's own lock covers just the stub pointer. Methods ending in Locked expect mLock to
 * be held.
 */
#include "HostProcess.h"

#include <android/log.h>
#include <hostipc/Registry.h>

#include <cstdlib>
#include <thread>
#include <utility>

namespace android::hardware::details {

HostProcess& HostProcess::self() {
    // Never destroyed: detached serving threads may still use it while the process exits.
    static HostProcess& process = *new HostProcess();
    return process;
}

hostipc::Server& HostProcess::serverLocked() {
    if (mServer == nullptr) mServer = hostipc::Server::create();
    return *mServer;
}

void HostProcess::startThreadsLocked(size_t total) {
    hostipc::Server& server = serverLocked();
    // The total is a target, not an increment: asking for 4 when 1 thread runs starts 3 more, and
    // asking for fewer stops none.
    for (; mBackgroundThreads < total; ++mBackgroundThreads) {
        // The reference stays valid because the server is created once and lives in a process
        // object that is never destroyed.
        std::thread([&server] { server.join(); }).detach();
    }
}

status_t HostProcess::addInstance(const std::string& instance, std::shared_ptr<HostStub> stub) {
    std::lock_guard<std::mutex> guard(mLock);
    const std::string path = hostipc::socketPath(instance);
    auto it = mSlots.find(path);
    if (it != mSlots.end()) {
        std::lock_guard<std::mutex> slotGuard(it->second->lock);
        it->second->stub = std::move(stub);
        return OK;
    }
    auto slot = std::make_shared<Slot>();
    slot->stub = std::move(stub);
    const int32_t err = serverLocked().addInstance(
            instance, [slot](const hostipc::Message& request, hostipc::Message* reply,
                             const hostipc::CallContext&) {
                std::shared_ptr<HostStub> current;
                {
                    std::lock_guard<std::mutex> slotGuard(slot->lock);
                    // Copied so that the slot is unlocked during the call. A call already running
                    // keeps its old stub alive even if the instance is registered again meanwhile.
                    current = slot->stub;
                }
                current->onTransact(request, reply);
            });
    // The slot is stored only after the server accepts the instance, so a failed registration can
    // be tried again from the start.
    if (err != OK) return err;
    mSlots.emplace(path, std::move(slot));
    // Without a configured pool a registered service still needs one thread to be reachable.
    if (!mConfigured) startThreadsLocked(1);
    return OK;
}

void HostProcess::configure(size_t maxThreads, bool callerWillJoin) {
    std::lock_guard<std::mutex> guard(mLock);
    mConfigured = true;
    // A caller that will join counts as one of the threads: 4 with joining starts up to 3 in the
    // background, and 1 starts none. The check for 0 keeps the subtraction from wrapping around.
    startThreadsLocked(callerWillJoin && maxThreads > 0 ? maxThreads - 1 : maxThreads);
}

void HostProcess::join() {
    hostipc::Server* server = nullptr;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mConfigured) {
            __android_log_write(ANDROID_LOG_FATAL, "HidlTransportSupport",
                                "joinRpcThreadpool called before configureRpcThreadpool");
            std::abort();
        }
        server = &serverLocked();
    }
    // Called after mLock is released, since this thread stays here to serve and would otherwise
    // block every later registration.
    server->join();
}

}  // namespace android::hardware::details
