/*
 * Defines the calls to be measured, each as a function that is true only when the call succeeded,
 * together with its sample count and block size. Four go through the typed service interface,
 * while the empty call builds its transaction on the raw binder. callRows() returns the same
 * static table each time, so references to its rows stay valid while the program runs.
 */
#include "CallRows.h"

#include <android/binder_auto_utils.h>

namespace bench {
namespace {

constexpr transaction_code_t kGetInterfaceVersion = 0x00ffffff;
constexpr size_t kCallSamples = 20000;
// Each sample waits for two fsyncs on the disk, so fewer: the table says how many.
constexpr size_t kSetterSamples = 1000;

bool curDataspaceMode(const Endpoint& e) {
    int32_t v = 0;
    return e.service->getDisplayOutputCurDataspaceMode(0, &v).isOk();
}

bool pixelFormat(const Endpoint& e) {
    int32_t v = 0;
    return e.service->getDisplayOutputPixelFormat(0, &v).isOk();
}

bool displayOutput(const Endpoint& e) {
    int32_t v = 0;
    return e.service->getDisplayOutput(0, &v).isOk();
}

bool setColorTemperature(const Endpoint& e) {
    // Starts at -1 so that a reply which left the result unset cannot pass for success; a call can
    // be delivered and still report an error here.
    int32_t result = -1;
    return e.service->setColorTemperature(0, 40, &result).isOk() && result == 0;
}

}  // namespace

bool rawGetInterfaceVersion(AIBinder* binder) {
    AParcel* in = nullptr;
    if (AIBinder_prepareTransaction(binder, &in) != STATUS_OK) return false;
    AParcel* out = nullptr;
    // The transaction takes over the request parcel, even when it fails, so only the reply needs
    // an owner here.
    if (AIBinder_transact(binder, kGetInterfaceVersion, &in, &out, 0) != STATUS_OK) return false;
    ndk::ScopedAParcel reply(out);
    AStatus* status = nullptr;
    // The status header precedes the value in the reply, so it has to be read first for the
    // integer to be found at the right position.
    if (AParcel_readStatusHeader(reply.get(), &status) != STATUS_OK) return false;
    ndk::ScopedAStatus scoped(status);
    int32_t version = 0;
    return scoped.isOk() && AParcel_readInt32(reply.get(), &version) == STATUS_OK && version == 2;
}

const std::vector<CallRow>& callRows() {
    static const std::vector<CallRow> rows = {
            {"EmptyCall", "empty call getInterfaceVersion",
             [](const Endpoint& e) { return rawGetInterfaceVersion(e.binder); }, false,
             kCallSamples, 100},
            {"OneHop", "one hop getDisplayOutputCurDataspaceMode", curDataspaceMode, false,
             kCallSamples, 100},
            {"TwoHops", "two hops getDisplayOutputPixelFormat", pixelFormat, false, kCallSamples,
             100},
            {"GetDisplayOutput", "getDisplayOutput (two HAL calls)", displayOutput, false,
             kCallSamples, 100},
            {"DurableSetter", "durable setter setColorTemperature", setColorTemperature, true,
             kSetterSamples, 20},
    };
    return rows;
}

}  // namespace bench
