/*
 * Puts the outcome of a call at the front of a reply parcel and takes it back out. Writer and
 * reader must keep the same order: the exception code, then for a failure the message, a stack
 * trace size and, for EX_SERVICE_SPECIFIC, the service's own code. Success is the exception code
 * alone. The reader sets its output only when it returns STATUS_OK.
 */
#include <android/binder_parcel.h>
#include <android/binder_parcel_utils.h>

#include <memory>

#include "Status.h"

binder_status_t AParcel_writeStatusHeader(AParcel* parcel, const AStatus* status) {
    if (parcel == nullptr || status == nullptr) return STATUS_UNEXPECTED_NULL;
    // A transport failure is not an answer: it becomes the transaction's status instead.
    if (status->exception == EX_TRANSACTION_FAILED) {
        // Nothing has been written at this point, and a transport failure that carries STATUS_OK
        // still comes out as an error.
        return status->status == STATUS_OK ? STATUS_FAILED_TRANSACTION : status->status;
    }
    binder_status_t result = AParcel_writeInt32(parcel, status->exception);
    if (result != STATUS_OK || status->exception == EX_NONE) return result;
    result = ndk::AParcel_writeString(parcel, status->message);
    if (result == STATUS_OK) result = AParcel_writeInt32(parcel, 0);  // no remote stack trace
    if (result == STATUS_OK && status->exception == EX_SERVICE_SPECIFIC) {
        result = AParcel_writeInt32(parcel, status->serviceSpecific);
    }
    return result;
}

binder_status_t AParcel_readStatusHeader(const AParcel* parcel, AStatus** status) {
    if (parcel == nullptr || status == nullptr) return STATUS_UNEXPECTED_NULL;
    int32_t exception;
    binder_status_t result = AParcel_readInt32(parcel, &exception);
    if (result != STATUS_OK) return result;
    if (exception == EX_NONE) {
        *status = AStatus_newOk();
        return STATUS_OK;
    }
    auto read = std::make_unique<AStatus>();
    result = ndk::AParcel_readString(parcel, &read->message);
    int32_t traceSize = 0;
    if (result == STATUS_OK) result = AParcel_readInt32(parcel, &traceSize);
    if (result == STATUS_OK && traceSize != 0) {
        // A stack trace is skipped, as long as it is really there.
        if (traceSize < 0 || traceSize > AParcel_getDataSize(parcel)) return STATUS_BAD_VALUE;
        int32_t position = AParcel_getDataPosition(parcel);
        // Comparing with what remains keeps the sum below from overflowing: with 100 bytes and
        // position 40, a trace of 61 fails because only 60 remain.
        if (traceSize > AParcel_getDataSize(parcel) - position) return STATUS_NOT_ENOUGH_DATA;
        result = AParcel_setDataPosition(parcel, position + traceSize);
    }
    if (result == STATUS_OK && exception == EX_SERVICE_SPECIFIC) {
        result = AParcel_readInt32(parcel, &read->serviceSpecific);
    }
    if (result != STATUS_OK) return result;
    // Filled in by hand because the factory below takes no service-specific code; release() passes
    // the object to the caller.
    if (exception == EX_SERVICE_SPECIFIC) {
        read->exception = EX_SERVICE_SPECIFIC;
        *status = read.release();
        return STATUS_OK;
    }
    *status = AStatus_fromExceptionCodeWithMessage(exception, read->message.c_str());
    return STATUS_OK;
}
