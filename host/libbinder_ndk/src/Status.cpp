/*
 * Builds, reads and frees the status objects that carry the outcome of a call. The creating
 * functions go through make(), which allocates, while AStatus_newOk() hands out one shared static
 * object. The exception field decides how the rest is read: the service-specific code and the
 * transport status count under their own exception, and their getters give 0 and STATUS_OK
 * otherwise. Statuses end in AStatus_delete(), descriptions in AStatus_deleteDescription().
 */
#include "Status.h"

#include <cstring>
#include <memory>

namespace {

// EX_NONE counts as known, so fromException() lets it through and the result is an OK status.
bool isKnownException(binder_exception_t exception) {
    switch (exception) {
        case EX_NONE:
        case EX_SECURITY:
        case EX_BAD_PARCELABLE:
        case EX_ILLEGAL_ARGUMENT:
        case EX_NULL_POINTER:
        case EX_ILLEGAL_STATE:
        case EX_NETWORK_MAIN_THREAD:
        case EX_UNSUPPORTED_OPERATION:
        case EX_SERVICE_SPECIFIC:
        case EX_PARCELABLE:
        case EX_TRANSACTION_FAILED:
            return true;
        default:
            return false;
    }
}

const char* exceptionName(binder_exception_t exception) {
    switch (exception) {
        case EX_NONE:
            return "EX_NONE";
        case EX_SECURITY:
            return "EX_SECURITY";
        case EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case EX_SERVICE_SPECIFIC:
            return "EX_SERVICE_SPECIFIC";
        case EX_PARCELABLE:
            return "EX_PARCELABLE";
        case EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return "UNKNOWN";
    }
}

AStatus* make(binder_exception_t exception, int32_t serviceSpecific, binder_status_t status,
              const char* message) {
    auto result = std::make_unique<AStatus>();
    result->exception = exception;
    result->serviceSpecific = serviceSpecific;
    result->status = status;
    // Assigning a null pointer to a std::string is undefined, so a missing message stays an empty
    // string.
    if (message != nullptr) result->message = message;
    return result.release();
}

AStatus* fromException(binder_exception_t exception, const char* message) {
    if (!isKnownException(exception)) {
        // An unlisted code is not kept: it becomes a failed transaction, with the message still
        // attached.
        return make(EX_TRANSACTION_FAILED, 0, STATUS_FAILED_TRANSACTION, message);
    }
    if (exception == EX_TRANSACTION_FAILED) {
        // AStatus_getStatus() reads the status field under this exception, so STATUS_OK here would
        // report a failed call as fine.
        return make(exception, 0, STATUS_FAILED_TRANSACTION, message);
    }
    return make(exception, 0, STATUS_OK, message);
}

}  // namespace

const char* statusName(binder_status_t status) {
    switch (status) {
        case STATUS_OK:
            return "OK";
        case STATUS_UNKNOWN_ERROR:
            return "UNKNOWN_ERROR";
        case STATUS_NO_MEMORY:
            return "NO_MEMORY";
        case STATUS_INVALID_OPERATION:
            return "INVALID_OPERATION";
        case STATUS_BAD_VALUE:
            return "BAD_VALUE";
        case STATUS_BAD_TYPE:
            return "BAD_TYPE";
        case STATUS_NAME_NOT_FOUND:
            return "NAME_NOT_FOUND";
        case STATUS_PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case STATUS_NO_INIT:
            return "NO_INIT";
        case STATUS_ALREADY_EXISTS:
            return "ALREADY_EXISTS";
        case STATUS_DEAD_OBJECT:
            return "DEAD_OBJECT";
        case STATUS_FAILED_TRANSACTION:
            return "FAILED_TRANSACTION";
        case STATUS_BAD_INDEX:
            return "BAD_INDEX";
        case STATUS_NOT_ENOUGH_DATA:
            return "NOT_ENOUGH_DATA";
        case STATUS_WOULD_BLOCK:
            return "WOULD_BLOCK";
        case STATUS_TIMED_OUT:
            return "TIMED_OUT";
        case STATUS_UNKNOWN_TRANSACTION:
            return "UNKNOWN_TRANSACTION";
        case STATUS_FDS_NOT_ALLOWED:
            return "FDS_NOT_ALLOWED";
        case STATUS_UNEXPECTED_NULL:
            return "UNEXPECTED_NULL";
        default:
            return "UNKNOWN";
    }
}

namespace {

// A status never changes once made, so every OK status can be this one: the OK answer of each
// call then costs no allocation. Deleting it does nothing.
AStatus gOk;

}  // namespace

AStatus* AStatus_newOk() {
    return &gOk;
}

AStatus* AStatus_fromExceptionCode(binder_exception_t exception) {
    return fromException(exception, nullptr);
}

AStatus* AStatus_fromExceptionCodeWithMessage(binder_exception_t exception, const char* message) {
    return fromException(exception, message);
}

AStatus* AStatus_fromServiceSpecificError(int32_t serviceSpecific) {
    // Even a code of 0 makes a failed status, since AStatus_isOk() looks at the exception and not
    // at the number.
    return make(EX_SERVICE_SPECIFIC, serviceSpecific, STATUS_OK, nullptr);
}

AStatus* AStatus_fromServiceSpecificErrorWithMessage(int32_t serviceSpecific, const char* message) {
    return make(EX_SERVICE_SPECIFIC, serviceSpecific, STATUS_OK, message);
}

AStatus* AStatus_fromStatus(binder_status_t status) {
    // Without this, STATUS_OK would be wrapped in EX_TRANSACTION_FAILED and count as a failure.
    // Other values are stored as given, even ones that statusName() calls UNKNOWN.
    if (status == STATUS_OK) return AStatus_newOk();
    return make(EX_TRANSACTION_FAILED, 0, status, nullptr);
}

bool AStatus_isOk(const AStatus* status) {
    // Null is not OK, although AStatus_getExceptionCode() gives EX_NONE for it.
    return status != nullptr && status->exception == EX_NONE;
}

binder_exception_t AStatus_getExceptionCode(const AStatus* status) {
    return status ? status->exception : EX_NONE;
}

int32_t AStatus_getServiceSpecificError(const AStatus* status) {
    return status && status->exception == EX_SERVICE_SPECIFIC ? status->serviceSpecific : 0;
}

binder_status_t AStatus_getStatus(const AStatus* status) {
    return status && status->exception == EX_TRANSACTION_FAILED ? status->status : STATUS_OK;
}

// The result points into the status, so it must not be used after AStatus_delete().
const char* AStatus_getMessage(const AStatus* status) {
    return status ? status->message.c_str() : "";
}

// The detail prefix depends on the exception: service-specific error 7 with message "full" gives
// "Status(-8, EX_SERVICE_SPECIFIC): '7: full'", and a dead object without a message gives
// "Status(-129, EX_TRANSACTION_FAILED): 'DEAD_OBJECT: '".
const char* AStatus_getDescription(const AStatus* status) {
    std::string text;
    if (AStatus_isOk(status)) {
        text = "No error";
    } else if (status != nullptr) {
        std::string detail;
        if (status->exception == EX_SERVICE_SPECIFIC) {
            detail = std::to_string(status->serviceSpecific) + ": ";
        } else if (status->exception == EX_TRANSACTION_FAILED) {
            detail = std::string(statusName(status->status)) + ": ";
        }
        text = "Status(" + std::to_string(status->exception) + ", " +
               exceptionName(status->exception) + "): '" + detail + status->message + "'";
    }
    // The local text dies at return, so the caller gets its own array, terminator included. A null
    // status yields an empty string that still has to be freed.
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy.release();
}

void AStatus_deleteDescription(const char* description) {
    // The array form matches the new[] behind the description; null does nothing.
    std::unique_ptr<const char[]> owned(description);
}

void AStatus_delete(AStatus* status) {
    // The shared OK object has static storage, so it must not reach delete.
    if (status == &gOk) return;
    std::unique_ptr<AStatus> owned(status);
}
