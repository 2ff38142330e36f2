/*
 * Implements the service manager and thread pool calls of the NDK over ProcessState and the host
 * transport. A lookup checks the name, asks this process's own services first and then connects
 * through the transport, where remoteBinderFor() picks the binder to hand out. Waiting for a
 * service means repeating that lookup at short intervals.
 */
#include <android/binder_manager.h>
#include <android/binder_process.h>

#include <chrono>
#include <string>
#include <thread>

#include "Binder.h"
#include "ProcessState.h"
#include "RemoteBinders.h"
#include "hostipc/Client.h"

namespace {

// How long getService waits for an instance that is not there yet.
constexpr std::chrono::seconds kGetServiceWait{5};
constexpr std::chrono::milliseconds kPollInterval{10};

bool validName(const char* instance) {
    if (instance == nullptr) return false;
    size_t length = 0;
    for (const char* c = instance; *c != '\0'; ++c, ++length) {
        bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                  (*c >= '0' && *c <= '9') || *c == '_' || *c == '.' || *c == '-' || *c == '/';
        // The count covers the characters before this one, so 127 pass and a 128th is refused.
        if (!ok || length >= 127) return false;
    }
    return length > 0;
}

AIBinder* lookUp(const char* instance) {
    if (!validName(instance)) return nullptr;
    if (AIBinder* local = ProcessState::self().localService(instance)) return local;
    std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(instance);
    if (!client) return nullptr;
    return remoteBinderFor(instance, std::move(client));
}

AIBinder* waitFor(const char* instance, bool forever) {
    // lookUp() also gives null for a bad name, which would otherwise be retried until the
    // deadline, or without end.
    if (!validName(instance)) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kGetServiceWait;
    for (;;) {
        if (AIBinder* binder = lookUp(instance)) return binder;
        // Tested after a lookup, so at least one attempt is made; forever skips the deadline
        // altogether.
        if (!forever && std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

binder_status_t AServiceManager_addService(AIBinder* binder, const char* instance) {
    if (binder == nullptr) return STATUS_UNEXPECTED_NULL;
    if (!validName(instance)) return EX_ILLEGAL_ARGUMENT;
    // ProcessState::addService() casts the binder to LocalBinder, so a remote one must stop here.
    if (binder->isRemote()) return STATUS_INVALID_OPERATION;
    return ProcessState::self().addService(instance, binder);
}

AIBinder* AServiceManager_checkService(const char* instance) {
    return lookUp(instance);
}

AIBinder* AServiceManager_getService(const char* instance) {
    return waitFor(instance, false);
}

AIBinder* AServiceManager_waitForService(const char* instance) {
    return waitFor(instance, true);
}

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    return ProcessState::self().setMaxThreads(numThreads);
}

void ABinderProcess_startThreadPool() {
    ProcessState::self().startThreadPool();
}

void ABinderProcess_joinThreadPool() {
    ProcessState::self().joinThreadPool();
}
