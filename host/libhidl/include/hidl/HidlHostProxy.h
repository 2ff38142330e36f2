#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlHostCodec.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <utils/StrongPointer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace hostipc {
class Client;
}  // namespace hostipc

// The calling side of a HIDL interface served by another process. Host-only: generated proxies
// derive from it and use it for the transport and for the IBase methods, which every interface
// serves the same way.
namespace android::hardware::details {

class DeathWatch;

// Transaction codes of the IBase methods, outside the range of interface methods.
enum : uint32_t {
    kHidlPingTransaction = 0x0f504e47,
    kHidlDescriptorChainTransaction = 0x0f43484e,
    kHidlGetDescriptorTransaction = 0x0f445343,
    kHidlSysPropsChangedTransaction = 0x0f535953,
    kHidlSetHalInstrumentationTransaction = 0x0f494e54,
    kHidlGetRefInfoTransaction = 0x0f524546,  // getDebugInfo
    kHidlDebugTransaction = 0x0f444247,
    kHidlHashChainTransaction = 0x0f485348,
};

class HostProxy {
  public:
    HostProxy(std::shared_ptr<hostipc::Client> client, std::string instance);
    virtual ~HostProxy();
    HostProxy(const HostProxy&) = delete;
    HostProxy& operator=(const HostProxy&) = delete;

    const std::shared_ptr<hostipc::Client>& client() const { return mClient; }
    const std::string& instance() const { return mInstance; }

    // Sends one call and waits. On OK, *reply is positioned after the reply's status header.
    // A transport failure (DEAD_OBJECT when the server is gone) or a failure status that the
    // server reported comes back as the returned Status.
    Status transact(uint32_t code, HostWriter& data, HostReader* reply) const;

    Return<void> remoteInterfaceChain(const hidl::base::V1_0::IBase::interfaceChain_cb& cb);
    Return<void> remoteDebug(const hidl_handle& fd, const hidl_vec<hidl_string>& options);
    Return<void> remoteInterfaceDescriptor(const hidl::base::V1_0::IBase::interfaceDescriptor_cb& cb);
    Return<void> remoteGetHashChain(const hidl::base::V1_0::IBase::getHashChain_cb& cb);
    Return<void> remoteSetHALInstrumentation();
    Return<void> remotePing();
    Return<void> remoteGetDebugInfo(const hidl::base::V1_0::IBase::getDebugInfo_cb& cb);
    Return<void> remoteNotifySyspropsChanged();

    // Tells recipient when the serving process dies; who is the proxy it receives. False when
    // recipient is null or the process cannot be watched.
    Return<bool> linkToDeath(hidl::base::V1_0::IBase* who,
                             const sp<hidl_death_recipient>& recipient, uint64_t cookie);
    Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient);

  private:
    Return<void> simpleCall(uint32_t code);

    std::shared_ptr<hostipc::Client> mClient;
    std::string mInstance;
    std::mutex mDeathLock;
    std::unique_ptr<DeathWatch> mDeathWatch;
};

// A proxy of a served object as plain IBase, before it is cast to its interface.
class BpHwBase : public hidl::base::V1_0::IBase, public HostProxy {
  public:
    BpHwBase(std::shared_ptr<hostipc::Client> client, std::string instance)
        : HostProxy(std::move(client), std::move(instance)) {}

    bool isRemote() const override { return true; }
    Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {
        return remoteInterfaceChain(_hidl_cb);
    }
    Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) override {
        return remoteDebug(fd, options);
    }
    Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override {
        return remoteInterfaceDescriptor(_hidl_cb);
    }
    Return<void> getHashChain(getHashChain_cb _hidl_cb) override {
        return remoteGetHashChain(_hidl_cb);
    }
    Return<void> setHALInstrumentation() override { return remoteSetHALInstrumentation(); }
    Return<bool> linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) override {
        return HostProxy::linkToDeath(this, recipient, cookie);
    }
    Return<void> ping() override { return remotePing(); }
    Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb) override {
        return remoteGetDebugInfo(_hidl_cb);
    }
    Return<void> notifySyspropsChanged() override { return remoteNotifySyspropsChanged(); }
    Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient) override {
        return HostProxy::unlinkToDeath(recipient);
    }
};

}  // namespace android::hardware::details
