#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlHostCodec.h>
#include <hidl/Status.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>

#include <cstdint>
#include <string>

namespace hostipc {
struct Message;
}  // namespace hostipc

// The serving side of a HIDL interface over the host transport. Host-only: generated stubs derive
// from it, add the interface's own methods and leave the IBase methods and the checks to it.
namespace android::hardware::details {

class HostStub {
  public:
    HostStub(const sp<hidl::base::V1_0::IBase>& impl, const char* descriptor);
    virtual ~HostStub();
    HostStub(const HostStub&) = delete;
    HostStub& operator=(const HostStub&) = delete;

    // Serves one transaction to completion on the calling thread. A request with the wrong
    // interface token gets BAD_TYPE, an unknown code UNKNOWN_TRANSACTION, a malformed one
    // BAD_VALUE or NOT_ENOUGH_DATA; the implementation is not called for any of them.
    void onTransact(const hostipc::Message& request, hostipc::Message* reply);

    const char* descriptor() const { return mDescriptor; }

  protected:
    // Serves a method of the interface itself. Writes the status header and the results into
    // reply, or returns UNKNOWN_TRANSACTION for a code it does not know.
    virtual status_t onTransactInterface(uint32_t code, HostReader& data, HostWriter* reply) = 0;

    // Writes the reply of a method with a plain result, or the failure the implementation returned.
    template <typename T>
    static status_t replyValue(const Return<T>& ret, HostWriter* reply) {
        const Status& status = statusOf(ret);
        reply->writeStatus(status);
        if (!status.isOk()) return OK;
        return hostWrite(*reply, static_cast<T>(ret));
    }
    static status_t replyVoid(const Return<void>& ret, HostWriter* reply);
    // For a method that answers through its callback: the callback wrote the status header and
    // results into callbackReply, or recorded in callbackError why it could not. A failure the
    // implementation returned replaces them; a callback never called fails the transaction.
    static status_t replyCallback(const Return<void>& ret, bool callbackCalled,
                                  status_t callbackError, const char* method,
                                  HostWriter&& callbackReply, HostWriter* reply);
    // Logs a second call of a method's callback, which is ignored.
    static void callbackCalledTwice(const char* method);

  private:
    status_t onTransactBase(uint32_t code, HostReader& data, HostWriter* reply);

    sp<hidl::base::V1_0::IBase> mImpl;
    const char* mDescriptor;
};

}  // namespace android::hardware::details
