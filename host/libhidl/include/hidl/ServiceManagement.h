#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlHostProxy.h>
#include <hidl/Status.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>

#include <memory>
#include <string>
#include <vector>

namespace android::hardware {

// The instance names (e.g. "default") that this system offers for descriptor, as a VTS module
// lists them to run once per instance. A device answers what its manifests declare; the host has
// no manifest for HIDL, so it answers the instances in the host registry: every one registered
// since the registry was made, also one whose process has gone since (a declared instance that
// is not running, as on a device).
std::vector<std::string> getAllHalInstanceNames(const std::string& descriptor);

}  // namespace android::hardware

// Service registration and lookup, as the generated getService and registerAsService use them.
// Instances are named "<descriptor>/<name>", e.g. "vendor.display.config@1.0::IDisplayConfig/default".
namespace android::hardware::details {

class HostStub;

// Registers service under name and serves it through stub. Within this process getService then
// answers service itself. ALREADY_EXISTS when a live process already serves the name.
status_t registerAsServiceInternal(const sp<hidl::base::V1_0::IBase>& service,
                                   std::shared_ptr<HostStub> stub, const std::string& name);

// A locally registered object, else a proxy of the instance served by another process, else null.
// With retry, waits up to $HOST_HIDL_WAIT_MS (default 5000) for an instance not registered yet.
// With getStub only a local object is answered: the host has no passthrough implementations.
sp<hidl::base::V1_0::IBase> getRawServiceInternal(const std::string& descriptor,
                                                  const std::string& name, bool retry, bool getStub);

// Whether object implements descriptor, from its interface chain (a call when it is remote).
Return<bool> canCastInterface(hidl::base::V1_0::IBase* object, const char* descriptor,
                              bool emitError);

// The cast of the generated castFrom: the object itself when local, a new proxy of the child
// interface over the same connection when remote; null when it does not implement the child.
template <typename IChild, typename BpChild>
Return<sp<IChild>> castInterface(const sp<hidl::base::V1_0::IBase>& parent,
                                 const char* childDescriptor, bool emitError) {
    if (parent == nullptr) return sp<IChild>();
    Return<bool> canCast = canCastInterface(parent.get(), childDescriptor, emitError);
    if (!canCast.isOk()) {
        if (emitError)
            return Status::fromStatusT(canCast.isDeadObject() ? DEAD_OBJECT : UNKNOWN_ERROR);
        return sp<IChild>();
    }
    if (!canCast) return sp<IChild>();
    if (!parent->isRemote()) return sp<IChild>(static_cast<IChild*>(parent.get()));
    auto* proxy = dynamic_cast<HostProxy*>(parent.get());
    if (proxy == nullptr) return sp<IChild>();
    return sp<IChild>(new BpChild(proxy->client(), proxy->instance()));
}

template <typename BpType, typename IType>
sp<IType> getServiceInternal(const std::string& name, bool retry, bool getStub) {
    sp<hidl::base::V1_0::IBase> base =
            getRawServiceInternal(IType::descriptor, name, retry, getStub);
    if (base == nullptr) return nullptr;
    Return<sp<IType>> cast = IType::castFrom(base);
    if (!cast.isOk()) return nullptr;
    return cast;
}

}  // namespace android::hardware::details
