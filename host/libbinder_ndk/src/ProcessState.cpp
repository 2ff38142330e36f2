#include "ProcessState.h"

#include <thread>

#include "Binder.h"
#include "Parcel.h"

ProcessState& ProcessState::self() {
    // Never destroyed, as a process's binder state on the platform: pool threads keep serving
    // while the statics of an exiting process are torn down.
    static ProcessState* state = new ProcessState();
    return *state;
}

std::shared_ptr<hostipc::Server> ProcessState::server() {
    if (!mServer) mServer = hostipc::Server::create();
    return mServer;
}

binder_status_t ProcessState::addService(const std::string& instance, AIBinder* binder) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The registry keeps the service alive, as the platform's service manager does.
    AIBinder_incStrong(binder);
    ndk::SpAIBinder held(binder);
    auto* local = static_cast<LocalBinder*>(binder);
    binder_status_t status = server()->addInstance(
            instance, [held, local](const hostipc::Message& request, hostipc::Message* reply,
                                    const hostipc::CallContext&) {
                // Written into the room that the server keeps for its replies.
                AParcel out;
                out.data.swap(reply->data);
                reply->status = serveTransaction(local, request, &out);
                reply->data.swap(out.data);
                if (reply->status == STATUS_OK) {
                    reply->fds = std::move(out.fds);
                } else {
                    reply->data.clear();
                }
            });
    if (status == STATUS_OK) mServices[instance] = held;
    return status;
}

AIBinder* ProcessState::localService(const std::string& instance) {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mServices.find(instance);
    if (it == mServices.end()) return nullptr;
    AIBinder_incStrong(it->second.get());
    return it->second.get();
}

bool ProcessState::setMaxThreads(uint32_t count) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStarted) return false;
    mMaxThreads = count;
    return true;
}

void ProcessState::startThreadPool() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStarted) return;
    mStarted = true;
    std::shared_ptr<hostipc::Server> s = server();
    // The pool's own looper thread, which the maximum does not count, as on the platform.
    std::thread([s] { s->join(); }).detach();
    startExtraThreadsLocked(s);
}

void ProcessState::startExtraThreadsLocked(const std::shared_ptr<hostipc::Server>& s) {
    if (mExtraThreadsStarted) return;
    mExtraThreadsStarted = true;
    // The kernel adds up to the maximum of further threads when every thread is busy; the host
    // starts them at once. Each owns a reference, so the server outlives the statics torn down
    // at exit.
    for (uint32_t i = 0; i < mMaxThreads; ++i) std::thread([s] { s->join(); }).detach();
}

void ProcessState::joinThreadPool() {
    std::shared_ptr<hostipc::Server> s;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        s = server();
        mStarted = true;
        startExtraThreadsLocked(s);
    }
    s->join();
}
