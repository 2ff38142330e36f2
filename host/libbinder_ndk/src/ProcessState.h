#pragma once

#include <android/binder_auto_utils.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hostipc/Server.h"

// The process-wide binder state: the one transport server, the thread pool settings and the
// services this process registered (handed out directly to callers in the same process).
class ProcessState {
  public:
    static ProcessState& self();

    binder_status_t addService(const std::string& instance, AIBinder* binder);
    // A +1 reference to a service of this process, or null.
    AIBinder* localService(const std::string& instance);

    bool setMaxThreads(uint32_t count);
    void startThreadPool();
    void joinThreadPool();

  private:
    std::shared_ptr<hostipc::Server> server();
    void startExtraThreadsLocked(const std::shared_ptr<hostipc::Server>& s);

    std::mutex mMutex;
    std::shared_ptr<hostipc::Server> mServer;
    uint32_t mMaxThreads = 15;  // the platform's default
    bool mStarted = false;
    bool mExtraThreadsStarted = false;
    std::map<std::string, ndk::SpAIBinder> mServices;
};
