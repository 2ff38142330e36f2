/*
 * Builds HIDL call results, renders them as text, and aborts the process when a failure is dropped
 * unchecked. The factories sort an outcome into an exception code with a message, or a status_t
 * carried under EX_TRANSACTION_FAILED; description() turns either back into names through the two
 * lookup functions. A return_status pairs such a Status with a checked flag, and overwriting or
 * destroying an unchecked failure ends in fatal(). Moving one hands over both the result and the
 * duty to check it.
 */
#include <android/log.h>
#include <hidl/Status.h>

#include <cstdlib>
#include <sstream>

namespace android::hardware {

namespace {

constexpr const char* kLogTag = "HidlStatus";

// Null marks a code outside this list: fromExceptionCode relies on it to refuse unknown codes and
// description() to print the bare number, so a new exception code needs a case here too.
const char* exceptionToString(int32_t code) {
    switch (code) {
        case Status::EX_NONE:
            return "EX_NONE";
        case Status::EX_SECURITY:
            return "EX_SECURITY";
        case Status::EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case Status::EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case Status::EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case Status::EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case Status::EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case Status::EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case Status::EX_HAS_REPLY_HEADER:
            return "EX_HAS_REPLY_HEADER";
        case Status::EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return nullptr;
    }
}

[[noreturn]] void fatal(const std::string& message) {
    __android_log_write(ANDROID_LOG_FATAL, kLogTag, message.c_str());
    std::abort();
}

}  // namespace

Status Status::fromExceptionCode(int32_t exceptionCode) {
    return fromExceptionCode(exceptionCode, "");
}

Status Status::fromExceptionCode(int32_t exceptionCode, const char* message) {
    // Null is mapped to empty text first, since building a std::string from a null pointer is
    // undefined.
    const std::string text = message ? message : "";
    // An unknown code is folded into a transaction failure: the text survives, but the number
    // itself is dropped.
    if (exceptionToString(exceptionCode) == nullptr) {
        return Status(EX_TRANSACTION_FAILED, UNKNOWN_ERROR, text);
    }
    // This exception carries a status_t and the caller supplied none, so UNKNOWN_ERROR fills in;
    // the return below would pair the failure with OK.
    if (exceptionCode == EX_TRANSACTION_FAILED) {
        return Status(EX_TRANSACTION_FAILED, UNKNOWN_ERROR, text);
    }
    return Status(exceptionCode, OK, text);
}

Status Status::fromStatusT(status_t status) {
    // Success must not be wrapped, or it would be reported as a failed transaction.
    if (status == OK) return Status();
    return Status(EX_TRANSACTION_FAILED, status, "");
}

std::string Status::description() const {
    if (mException == EX_NONE) return "No error";
    std::ostringstream out;
    const char* name = exceptionToString(mException);
    out << "Status(";
    if (name) {
        out << name;
    } else {
        out << mException;
    }
    out << "): '";
    // Only transaction failures have a meaningful mErrorCode. For example, fromStatusT(BAD_VALUE)
    // reads "Status(EX_TRANSACTION_FAILED): 'BAD_VALUE: '".
    if (mException == EX_TRANSACTION_FAILED) out << statusToString(mErrorCode) << ": ";
    out << mMessage << "'";
    return out.str();
}

std::string statusToString(status_t status) {
    switch (status) {
        case OK:
            return "OK";
        case UNKNOWN_ERROR:
            return "UNKNOWN_ERROR";
        case NO_MEMORY:
            return "NO_MEMORY";
        case INVALID_OPERATION:
            return "INVALID_OPERATION";
        case BAD_VALUE:
            return "BAD_VALUE";
        case BAD_TYPE:
            return "BAD_TYPE";
        case NAME_NOT_FOUND:
            return "NAME_NOT_FOUND";
        case PERMISSION_DENIED:
            return "PERMISSION_DENIED";
        case NO_INIT:
            return "NO_INIT";
        case ALREADY_EXISTS:
            return "ALREADY_EXISTS";
        case DEAD_OBJECT:
            return "DEAD_OBJECT";
        case FAILED_TRANSACTION:
            return "FAILED_TRANSACTION";
        case BAD_INDEX:
            return "BAD_INDEX";
        case NOT_ENOUGH_DATA:
            return "NOT_ENOUGH_DATA";
        case WOULD_BLOCK:
            return "WOULD_BLOCK";
        case TIMED_OUT:
            return "TIMED_OUT";
        case UNKNOWN_TRANSACTION:
            return "UNKNOWN_TRANSACTION";
        case FDS_NOT_ALLOWED:
            return "FDS_NOT_ALLOWED";
        case UNEXPECTED_NULL:
            return "UNEXPECTED_NULL";
        default:
            // Unlisted values keep their number, so -5 becomes "status_t(-5)".
            return "status_t(" + std::to_string(status) + ")";
    }
}

namespace details {

return_status& return_status::operator=(return_status&& other) noexcept {
    // Without this test a self-move would reach the reset below and wipe out its own result.
    if (this == &other) return *this;
    // The old result is about to be overwritten, so an unchecked failure has to be reported now;
    // the destructor would see only the new one.
    if (!mCheckedStatus && !mStatus.isOk()) {
        fatal("Failed HIDL return status not checked: " + mStatus.description());
    }
    mStatus = std::move(other.mStatus);
    mCheckedStatus = other.mCheckedStatus;
    // The source is left ok and checked, so its destructor does not abort over a failure that this
    // object now answers for.
    other.mStatus = Status::ok();
    other.mCheckedStatus = true;
    return *this;
}

return_status::~return_status() {
    if (!mCheckedStatus && !mStatus.isOk()) {
        fatal("Failed HIDL return status not checked. Usually this happens because of a transport "
              "error (error parceling, binder driver, or from unparceling). If you see this in "
              "code calling into \"Bn\" classes in for a HAL server process, then it is likely "
              "that the code there is returning transport errors there (as opposed to errors "
              "defined within its protocol). Error is: " +
              mStatus.description());
    }
}

void return_status::assertOk() const {
    if (!isOk()) fatal("Attempted to retrieve value from failed HIDL call: " + description());
}

}  // namespace details

}  // namespace android::hardware
