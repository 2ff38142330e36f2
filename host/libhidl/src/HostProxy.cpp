/*
 * Sends the calls that every HIDL interface has to a remote object and decodes the answers. The
 * remote methods write the IBase token first and then any arguments, and pass the writer to
 * transact(), which returns the call's status and leaves the reader at the first result. Results
 * go to the callback once all of them have been decoded. Death links are kept apart from the
 * calls, in a DeathWatch created on first use under mDeathLock.
 */
#include <hidl/HidlHostProxy.h>
#include <hostipc/Client.h>
#include <hostipc/Message.h>

#include "DeathWatch.h"

namespace android::hardware::details {

using hidl::base::V1_0::DebugInfo;
using hidl::base::V1_0::IBase;

HostProxy::HostProxy(std::shared_ptr<hostipc::Client> client, std::string instance)
    : mClient(std::move(client)), mInstance(std::move(instance)) {}

// DeathWatch is a complete type here, so destroying mDeathWatch can run its destructor, which ends
// the watching thread.
HostProxy::~HostProxy() = default;

// Errors can come from three levels: the transport, the status the stub set on the response, and
// the status header in the data. They are checked in that order and come back as one Status. The
// reply holds results to read only when that Status is ok.
Status HostProxy::transact(uint32_t code, HostWriter& data, HostReader* reply) const {
    hostipc::Message request;
    request.code = code;
    // Empties the writer, so the caller cannot send the same arguments twice without writing them
    // again.
    data.moveTo(&request);
    hostipc::Message response;
    const int32_t err = mClient->transact(request, &response);
    if (err != OK) return Status::fromStatusT(err);
    if (response.status != OK) return Status::fromStatusT(response.status);
    reply->adopt(std::move(response));
    Status status;
    // The header comes before the results, so it has to be read here, before a caller decodes its
    // own values.
    const status_t headerErr = reply->readStatus(&status);
    if (headerErr != OK) return Status::fromStatusT(headerErr);
    return status;
}

// Serves the calls that have neither arguments nor results; just the status header of the reply
// matters.
Return<void> HostProxy::simpleCall(uint32_t code) {
    HostWriter data;
    data.writeInterfaceToken(IBase::descriptor);
    HostReader reply;
    Status status = transact(code, data, &reply);
    if (!status.isOk()) return status;
    return Void();
}

Return<void> HostProxy::remoteInterfaceChain(const IBase::interfaceChain_cb& cb) {
    HostWriter data;
    data.writeInterfaceToken(IBase::descriptor);
    HostReader reply;
    Status status = transact(kHidlDescriptorChainTransaction, data, &reply);
    if (!status.isOk()) return status;
    hidl_vec<hidl_string> chain;
    const status_t err = hostRead(reply, &chain);
    if (err != OK) return Status::fromStatusT(err);
    // The decoded chain is a local, so the callback has to copy whatever it wants to keep.
    if (cb) cb(chain);
    return Void();
}

Return<void> HostProxy::remoteDebug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) {
    HostWriter data;
    data.writeInterfaceToken(IBase::descriptor);
    status_t err = hostWrite(data, fd);
    if (err == OK) err = hostWrite(data, options);
    // An argument that cannot be encoded, such as a descriptor that cannot be duplicated, ends the
    // call before anything is sent.
    if (err != OK) return Status::fromStatusT(err);
    HostReader reply;
    Status status = transact(kHidlDebugTransaction, data, &reply);
    if (!status.isOk()) return status;
    return Void();
}

Return<void> HostProxy::remoteInterfaceDescriptor(const IBase::interfaceDescriptor_cb& cb) {
    HostWriter data;
    data.writeInterfaceToken(IBase::descriptor);
    HostReader reply;
    Status status = transact(kHidlGetDescriptorTransaction, data, &reply);
    if (!status.isOk()) return status;
    hidl_string descriptor;
    const status_t err = hostRead(reply, &descriptor);
    if (err != OK) return Status::fromStatusT(err);
    if (cb) cb(descriptor);
    return Void();
}

Return<void> HostProxy::remoteGetHashChain(const IBase::getHashChain_cb& cb) {
    HostWriter data;
    data.writeInterfaceToken(IBase::descriptor);
    HostReader reply;
    Status status = transact(kHidlHashChainTransaction, data, &reply);
    if (!status.isOk()) return status;
    // Each hash is a fixed array of 32 bytes, the same element type the stub writes.
    hidl_vec<hidl_array<uint8_t, 32>> chain;
    const status_t err = hostRead(reply, &chain);
    if (err != OK) return Status::fromStatusT(err);
    if (cb) cb(chain);
    return Void();
}

Return<void> HostProxy::remoteSetHALInstrumentation() {
    return simpleCall(kHidlSetHalInstrumentationTransaction);
}

Return<void> HostProxy::remotePing() {
    return simpleCall(kHidlPingTransaction);
}

Return<void> HostProxy::remoteGetDebugInfo(const IBase::getDebugInfo_cb& cb) {
    HostWriter data;
    data.writeInterfaceToken(IBase::descriptor);
    HostReader reply;
    Status status = transact(kHidlGetRefInfoTransaction, data, &reply);
    if (!status.isOk()) return status;
    DebugInfo info;
    // The fields are read in the order HostStub writes them: pid, ptr, arch. A change on one side
    // needs the same change on the other.
    status_t err = hostRead(reply, &info.pid);
    if (err == OK) err = hostRead(reply, &info.ptr);
    if (err == OK) err = hostRead(reply, &info.arch);
    if (err != OK) return Status::fromStatusT(err);
    if (cb) cb(info);
    return Void();
}

Return<void> HostProxy::remoteNotifySyspropsChanged() {
    return simpleCall(kHidlSysPropsChangedTransaction);
}

Return<bool> HostProxy::linkToDeath(IBase* who, const sp<hidl_death_recipient>& recipient,
                                    uint64_t cookie) {
    if (recipient == nullptr) return false;
    std::lock_guard<std::mutex> guard(mDeathLock);
    if (mDeathWatch == nullptr) {
        // Created once and then kept, even after the process has died; from then on link() answers
        // false. If creation fails, the pointer stays null and the next call tries again.
        mDeathWatch = DeathWatch::create(mClient->peerPid());
        if (mDeathWatch == nullptr) return false;
    }
    // The proxy is passed as a weak pointer, so a death link does not keep it alive.
    return mDeathWatch->link(recipient, cookie, wp<IBase>(who));
}

Return<bool> HostProxy::unlinkToDeath(const sp<hidl_death_recipient>& recipient) {
    std::lock_guard<std::mutex> guard(mDeathLock);
    // Without a watch nothing was ever linked, so there is no need to create one here.
    if (recipient == nullptr || mDeathWatch == nullptr) return false;
    return mDeathWatch->unlink(recipient);
}

}  // namespace android::hardware::details
