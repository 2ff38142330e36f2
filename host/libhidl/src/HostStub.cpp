/*
 * Decodes requests from the transport, calls the implementation and encodes its answer.
 * onTransact() checks the interface token and sends the calls common to all interfaces to
 * onTransactBase() and the rest to onTransactInterface(). Failures of dispatch or decoding go into
 * the reply's status field, while the outcome of the method itself travels in a status header at
 * the start of the data. HostProxy::transact() reads both in that order.
 */
#include <android/log.h>
#include <hidl/HidlHostProxy.h>
#include <hidl/HidlHostStub.h>
#include <hostipc/Message.h>

#include <utility>

namespace android::hardware::details {

using hidl::base::V1_0::DebugInfo;
using hidl::base::V1_0::IBase;

namespace {

constexpr const char* kLogTag = "HidlStub";

// Picks the expected token as well as the handler, so a base call added to onTransactBase() must
// be listed here too, or it is checked against the wrong descriptor and never gets there.
bool isBaseCode(uint32_t code) {
    switch (code) {
        case kHidlPingTransaction:
        case kHidlDescriptorChainTransaction:
        case kHidlGetDescriptorTransaction:
        case kHidlSysPropsChangedTransaction:
        case kHidlSetHalInstrumentationTransaction:
        case kHidlGetRefInfoTransaction:
        case kHidlDebugTransaction:
        case kHidlHashChainTransaction:
            return true;
        default:
            return false;
    }
}

}  // namespace

HostStub::HostStub(const sp<IBase>& impl, const char* descriptor)
    : mImpl(impl), mDescriptor(descriptor) {}

HostStub::~HostStub() = default;

void HostStub::onTransact(const hostipc::Message& request, hostipc::Message* reply) {
    HostReader data(request);
    HostWriter out;
    const bool base = isBaseCode(request.code);
    // Base calls carry the IBase token whatever interface the object has, because HostProxy writes
    // that one for them.
    status_t err = data.enforceInterface(base ? IBase::descriptor : mDescriptor);
    if (err == OK) {
        err = base ? onTransactBase(request.code, data, &out)
                   : onTransactInterface(request.code, data, &out);
    }
    reply->status = err;
    reply->data.clear();
    reply->fds.clear();
    // The output is moved over only on success, so a method that failed halfway leaves no partial
    // data in the reply.
    if (err == OK) out.moveTo(reply);
}

status_t HostStub::onTransactBase(uint32_t code, HostReader& data, HostWriter* reply) {
    switch (code) {
        case kHidlPingTransaction:
            return replyVoid(mImpl->ping(), reply);
        case kHidlSetHalInstrumentationTransaction:
            return replyVoid(mImpl->setHALInstrumentation(), reply);
        case kHidlSysPropsChangedTransaction:
            return replyVoid(mImpl->notifySyspropsChanged(), reply);
        case kHidlDebugTransaction: {
            hidl_handle fd;
            hidl_vec<hidl_string> options;
            status_t err = hostRead(data, &fd);
            if (err == OK) err = hostRead(data, &options);
            // Nothing is called on the implementation unless all its arguments could be read.
            if (err != OK) return err;
            return replyVoid(mImpl->debug(fd, options), reply);
        }
        case kHidlDescriptorChainTransaction: {
            bool called = false;
            status_t cbErr = OK;
            // The callback writes to a buffer of its own, because it may run before the
            // implementation reports a failure. replyCallback() then decides whether that buffer
            // is sent or dropped.
            HostWriter cbReply;
            Return<void> ret = mImpl->interfaceChain([&](const hidl_vec<hidl_string>& chain) {
                // The exchange returns the old value: false on the first call, which goes on to
                // write, and true on a later one, which is just logged. A second write would
                // append another header and result to the reply.
                if (std::exchange(called, true)) return callbackCalledTwice("interfaceChain");
                cbReply.writeStatus(Status::ok());
                cbErr = hostWrite(cbReply, chain);
            });
            return replyCallback(ret, called, cbErr, "interfaceChain", std::move(cbReply), reply);
        }
        case kHidlGetDescriptorTransaction: {
            bool called = false;
            status_t cbErr = OK;
            HostWriter cbReply;
            Return<void> ret = mImpl->interfaceDescriptor([&](const hidl_string& descriptor) {
                if (std::exchange(called, true)) return callbackCalledTwice("interfaceDescriptor");
                cbReply.writeStatus(Status::ok());
                cbErr = hostWrite(cbReply, descriptor);
            });
            return replyCallback(ret, called, cbErr, "interfaceDescriptor", std::move(cbReply),
                                 reply);
        }
        case kHidlHashChainTransaction: {
            bool called = false;
            status_t cbErr = OK;
            HostWriter cbReply;
            Return<void> ret =
                    mImpl->getHashChain([&](const hidl_vec<hidl_array<uint8_t, 32>>& chain) {
                        if (std::exchange(called, true)) {
                            return callbackCalledTwice("getHashChain");
                        }
                        cbReply.writeStatus(Status::ok());
                        cbErr = hostWrite(cbReply, chain);
                    });
            return replyCallback(ret, called, cbErr, "getHashChain", std::move(cbReply), reply);
        }
        case kHidlGetRefInfoTransaction: {
            bool called = false;
            HostWriter cbReply;
            Return<void> ret = mImpl->getDebugInfo([&](const DebugInfo& info) {
                if (std::exchange(called, true)) return callbackCalledTwice("getDebugInfo");
                // The ok header goes first, as the proxy reads it before the values. The order
                // pid, ptr, arch below is the one remoteGetDebugInfo() expects.
                cbReply.writeStatus(Status::ok());
                hostWrite(cbReply, info.pid);
                hostWrite(cbReply, info.ptr);
                hostWrite(cbReply, info.arch);
            });
            return replyCallback(ret, called, OK, "getDebugInfo", std::move(cbReply), reply);
        }
        default:
            // Ends up in the reply's status, so the proxy reports it without looking for a header.
            return UNKNOWN_TRANSACTION;
    }
}

status_t HostStub::replyVoid(const Return<void>& ret, HostWriter* reply) {
    reply->writeStatus(statusOf(ret));
    // OK even when the method failed, since its failure is already in the header. Returning an
    // error would make onTransact() throw that header away.
    return OK;
}

status_t HostStub::replyCallback(const Return<void>& ret, bool callbackCalled,
                                 status_t callbackError, const char* method,
                                 HostWriter&& callbackReply, HostWriter* reply) {
    const Status& status = statusOf(ret);
    // A failed status wins over anything the callback wrote: if the implementation passed a chain
    // and then returned an error, the client gets just the error.
    if (!status.isOk()) {
        reply->writeStatus(status);
        return OK;
    }
    if (!callbackCalled) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                            "%s: the implementation returned without calling its callback", method);
        return UNKNOWN_ERROR;
    }
    if (callbackError != OK) return callbackError;
    *reply = std::move(callbackReply);
    return OK;
}

void HostStub::callbackCalledTwice(const char* method) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                        "%s: the callback was called again; the call is ignored", method);
}

}  // namespace android::hardware::details
