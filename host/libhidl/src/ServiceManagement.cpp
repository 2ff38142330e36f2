#include <android/log.h>
#include <hidl/HidlHostStub.h>
#include <hidl/ServiceManagement.h>
#include <hostipc/Client.h>
#include <hostipc/Registry.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "HostProcess.h"
#include "WaitSetting.h"

namespace android::hardware::details {

using hidl::base::V1_0::IBase;

namespace {

constexpr const char* kLogTag = "HidlServiceManagement";
// How often a waiting getService looks again for the instance.
constexpr std::chrono::milliseconds kRetryInterval{10};

// The objects this process registered, answered to its own getService without IPC.
class LocalServices {
  public:
    static LocalServices& self() {
        static LocalServices services;
        return services;
    }
    void add(const std::string& instance, const sp<IBase>& service) {
        std::lock_guard<std::mutex> guard(mLock);
        // Holds a strong reference, so a registered object stays alive until another one replaces
        // it under the same path.
        mServices[hostipc::socketPath(instance)] = service;
    }
    sp<IBase> find(const std::string& instance) {
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mServices.find(hostipc::socketPath(instance));
        return it == mServices.end() ? nullptr : it->second;
    }

  private:
    std::mutex mLock;
    // Keyed by socket path, like the registry: a fresh HOST_SERVICE_DIR starts with no instances.
    std::map<std::string, sp<IBase>> mServices;
};

}  // namespace

status_t registerAsServiceInternal(const sp<IBase>& service, std::shared_ptr<HostStub> stub,
                                   const std::string& name) {
    if (service == nullptr || stub == nullptr) return BAD_VALUE;
    // Built before the stub is moved away in the next step. A descriptor IFoo and the name default
    // give IFoo/default.
    const std::string instance = std::string(stub->descriptor()) + "/" + name;
    const status_t err = HostProcess::self().addInstance(instance, std::move(stub));
    if (err != OK) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "Could not register %s: %s",
                            instance.c_str(), statusToString(err).c_str());
        return err;
    }
    // Added only after the server accepted the instance, so a failed registration is not visible
    // locally either.
    LocalServices::self().add(instance, service);
    return OK;
}

sp<IBase> getRawServiceInternal(const std::string& descriptor, const std::string& name, bool retry,
                                bool getStub) {
    const std::string instance = descriptor + "/" + name;
    using Clock = std::chrono::steady_clock;
    // Without retry the deadline is the current time, so the loop looks once and gives up. The
    // steady clock keeps the wait independent of changes to the wall clock.
    const Clock::time_point deadline =
            Clock::now() + (retry ? serviceWaitTime() : std::chrono::milliseconds(0));
    for (;;) {
        sp<IBase> local = LocalServices::self().find(instance);
        // With getStub the answer is the local object or null at once, without waiting or
        // connecting.
        if (local != nullptr || getStub) return local;
        std::shared_ptr<hostipc::Client> client = hostipc::Client::connect(instance);
        if (client != nullptr) return sp<IBase>(new BpHwBase(std::move(client), instance));
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return nullptr;
        // Sleeps no longer than the time left: 4 ms before the deadline it waits 4 ms, not 10. The
        // deadline is tested after each attempt, so one more look follows the last sleep.
        std::this_thread::sleep_for(std::min<Clock::duration>(kRetryInterval, deadline - now));
    }
}

Return<bool> canCastInterface(IBase* object, const char* descriptor, bool emitError) {
    bool found = false;
    // For a remote object this is a call to its process, which is why it can fail. The lambda only
    // sets a local flag, which is read after the call has returned.
    Return<void> ret = object->interfaceChain([&](const hidl_vec<hidl_string>& chain) {
        for (const hidl_string& entry : chain) {
            if (entry == descriptor) found = true;
        }
    });
    if (!ret.isOk()) {
        if (emitError) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "Cannot check the interface of %s: %s",
                                descriptor, ret.description().c_str());
        }
        // A failed call is passed on as an error instead of false, so the caller can tell a dead
        // or broken object from one of another interface.
        return statusOf(ret);
    }
    return found;
}

}  // namespace android::hardware::details

namespace android::hardware {

std::vector<std::string> getAllHalInstanceNames(const std::string& descriptor) {
    const std::string prefix = descriptor + "/";
    std::vector<std::string> names;
    for (const std::string& instance : hostipc::registeredInstances()) {
        if (instance.size() > prefix.size() && instance.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(instance.substr(prefix.size()));
        }
    }
    return names;
}

}  // namespace android::hardware
