#pragma once

#include <utils/Errors.h>

#include <cstdint>
#include <string>
#include <utility>

namespace android::hardware {

// The outcome of a HIDL call at the transport level: an exception code, and for
// EX_TRANSACTION_FAILED the status_t that the transport reported.
class Status final {
  public:
    enum Exception : int32_t {
        EX_NONE = 0,
        EX_SECURITY = -1,
        EX_BAD_PARCELABLE = -2,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_NULL_POINTER = -4,
        EX_ILLEGAL_STATE = -5,
        EX_NETWORK_MAIN_THREAD = -6,
        EX_UNSUPPORTED_OPERATION = -7,
        EX_HAS_REPLY_HEADER = -128,
        EX_TRANSACTION_FAILED = -129,
    };

    static Status ok() { return Status(); }
    // An unknown code becomes EX_TRANSACTION_FAILED with UNKNOWN_ERROR.
    static Status fromExceptionCode(int32_t exceptionCode);
    static Status fromExceptionCode(int32_t exceptionCode, const char* message);
    // OK gives ok(); any other value gives EX_TRANSACTION_FAILED carrying it.
    static Status fromStatusT(status_t status);

    Status() = default;

    int32_t exceptionCode() const { return mException; }
    const char* exceptionMessage() const { return mMessage.c_str(); }
    status_t transactionError() const {
        return mException == EX_TRANSACTION_FAILED ? mErrorCode : OK;
    }
    bool isOk() const { return mException == EX_NONE; }

    // "No error", or "Status(<EX_NAME>): '<transport error>: <message>'".
    std::string description() const;

  private:
    Status(int32_t exceptionCode, status_t errorCode, std::string message)
        : mException(exceptionCode), mErrorCode(errorCode), mMessage(std::move(message)) {}

    int32_t mException = EX_NONE;
    status_t mErrorCode = OK;
    std::string mMessage;
};

// Text of a status_t value such as "DEAD_OBJECT", or its number.
std::string statusToString(status_t status);

namespace details {

// Enforces HIDL's rule that a failed call is never silently ignored: a failed status that was
// never checked ends the process when the result is destroyed.
class return_status {
  public:
    return_status() = default;
    return_status(const Status& s) : mStatus(s) {}  // NOLINT(google-explicit-constructor)
    return_status(const return_status&) = delete;
    return_status& operator=(const return_status&) = delete;
    return_status(return_status&& other) noexcept { *this = std::move(other); }
    return_status& operator=(return_status&& other) noexcept;
    ~return_status();

    bool isOk() const {
        mCheckedStatus = true;
        return mStatus.isOk();
    }
    bool isOkUnchecked() const { return mStatus.isOk(); }
    bool isDeadObject() const {
        return mStatus.exceptionCode() == Status::EX_TRANSACTION_FAILED &&
               mStatus.transactionError() == DEAD_OBJECT;
    }
    std::string description() const { return mStatus.description(); }

  protected:
    // Aborts with a fatal message when the call failed.
    void assertOk() const;

  private:
    friend const Status& statusOf(const return_status& r);

    Status mStatus;
    mutable bool mCheckedStatus = false;
};

// The transport status a result carries, for the generated stubs; marks it checked.
inline const Status& statusOf(const return_status& r) {
    r.mCheckedStatus = true;
    return r.mStatus;
}

}  // namespace details

template <typename T>
class Return : public details::return_status {
  public:
    Return(T v) : details::return_status(), mVal(std::move(v)) {}   // NOLINT
    Return(const Status& s) : details::return_status(s), mVal{} {}  // NOLINT
    Return(Return&& other) noexcept = default;
    Return& operator=(Return&& other) noexcept = default;
    Return(const Return&) = delete;
    Return& operator=(const Return&) = delete;
    ~Return() = default;

    operator T() const {  // NOLINT(google-explicit-constructor)
        assertOk();
        return mVal;
    }

    T withDefault(T t) { return isOk() ? mVal : t; }

  private:
    T mVal;
};

template <>
class Return<void> : public details::return_status {
  public:
    Return() : details::return_status() {}
    Return(const Status& s) : details::return_status(s) {}  // NOLINT
    Return(Return&& other) noexcept = default;
    Return& operator=(Return&& other) noexcept = default;
    Return(const Return&) = delete;
    Return& operator=(const Return&) = delete;
    ~Return() = default;
};

inline Return<void> Void() {
    return Return<void>();
}

}  // namespace android::hardware
