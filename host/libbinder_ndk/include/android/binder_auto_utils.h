/*
 * Ties handles of the NDK binder C API, and plain file descriptors, to C++ scopes so that each is
 * given back when its owner goes away. Two models are used: SpAIBinder shares by reference count,
 * so a copy takes one more strong reference, while the move-only owners built on ScopedAResource
 * have one holder at a time. In both, destructor and assignment go through set(), the single place
 * where a held object is given up. Nothing here locks, so an owner shared between threads needs
 * outside synchronization.
 */
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <android/binder_status.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace ndk {

// Holds one strong reference to a binder.
class SpAIBinder {
  public:
    SpAIBinder() = default;
    // Adopts one strong reference.
    explicit SpAIBinder(AIBinder* binder) : mBinder(binder) {}
    // NOLINTNEXTLINE(google-explicit-constructor): null converts implicitly, as on the platform.
    SpAIBinder(std::nullptr_t) : SpAIBinder() {}
    SpAIBinder(const SpAIBinder& other) : mBinder(other.mBinder) { AIBinder_incStrong(mBinder); }
    // Takes over the other's reference without touching the count; being noexcept, it lets
    // std::vector move elements when it grows.
    SpAIBinder(SpAIBinder&& other) noexcept : mBinder(std::exchange(other.mBinder, nullptr)) {}
    SpAIBinder& operator=(const SpAIBinder& other) {
        if (this != &other) {
            // The new reference is taken before set() drops the old one. If both wrappers hold the
            // same binder at count 2, it goes to 3 and back to 2.
            AIBinder_incStrong(other.mBinder);
            set(other.mBinder);
        }
        return *this;
    }
    SpAIBinder& operator=(SpAIBinder&& other) noexcept {
        if (this != &other) set(std::exchange(other.mBinder, nullptr));
        return *this;
    }
    ~SpAIBinder() { set(nullptr); }

    // Borrowed: the caller gets no reference of its own, so the pointer must not outlive the last
    // strong reference.
    AIBinder* get() const { return mBinder; }
    // Drops the held reference and adopts `binder`.
    void set(AIBinder* binder) {
        // The member changes first, so code run by dropping the last reference already finds the
        // new pointer here.
        AIBinder* old = std::exchange(mBinder, binder);
        AIBinder_decStrong(old);
    }
    // For C calls that return a new reference through an out-parameter.
    AIBinder** getR() { return &mBinder; }

    bool operator==(const SpAIBinder& rhs) const { return mBinder == rhs.mBinder; }
    bool operator!=(const SpAIBinder& rhs) const { return mBinder != rhs.mBinder; }
    // Orders by address, which is enough for std::map or std::set keys but says nothing about the
    // binders themselves.
    bool operator<(const SpAIBinder& rhs) const { return mBinder < rhs.mBinder; }

  private:
    AIBinder* mBinder = nullptr;
};

namespace impl {

// Move-only owner of a C object of type T freed by Destroy, with `Default` as its empty value.
template <typename T, void (*Destroy)(T), T Default>
class ScopedAResource {
  public:
    explicit ScopedAResource(T t = Default) : mT(t) {}
    // On an empty owner set() returns early, so Destroy never sees Default.
    ~ScopedAResource() { set(Default); }

    ScopedAResource(ScopedAResource&& other) noexcept : mT(other.release()) {}
    ScopedAResource& operator=(ScopedAResource&& other) noexcept {
        // The source is emptied first, leaving one owner. With descriptors, moving an owner of 5
        // into an owner of 7 leaves the source at -1, closes 7 and keeps 5.
        if (this != &other) set(other.release());
        return *this;
    }
    ScopedAResource(const ScopedAResource&) = delete;
    ScopedAResource& operator=(const ScopedAResource&) = delete;

    T get() const { return mT; }
    // A C call writing through this pointer bypasses set(), so an object still held would not be
    // destroyed; pass an empty owner.
    T* getR() { return &mT; }
    void set(T t) {
        // Setting the object already held must do nothing, or it would be destroyed and then kept
        // as a dangling handle.
        if (t == mT) return;
        if (mT != Default) Destroy(mT);
        mT = t;
    }

  private:
    // Not public: Android 12's scoped resources have no release(), so code that must build there
    // takes the object out through getR() instead.
    T release() { return std::exchange(mT, Default); }

    T mT;
};

}  // namespace impl

class ScopedAParcel : public impl::ScopedAResource<AParcel*, AParcel_delete, nullptr> {
  public:
    explicit ScopedAParcel(AParcel* parcel = nullptr) : ScopedAResource(parcel) {}
    ScopedAParcel(ScopedAParcel&&) = default;
    ScopedAParcel& operator=(ScopedAParcel&&) = default;
};

// A default-constructed status is empty, which is not success; use ok() for that.
class ScopedAStatus : public impl::ScopedAResource<AStatus*, AStatus_delete, nullptr> {
  public:
    explicit ScopedAStatus(AStatus* status = nullptr) : ScopedAResource(status) {}
    ScopedAStatus(ScopedAStatus&&) = default;
    ScopedAStatus& operator=(ScopedAStatus&&) = default;

    // False for an empty status.
    bool isOk() const { return get() != nullptr && AStatus_isOk(get()); }
    // Unlike isOk(), this and the getters below pass the handle on without a null check, so they
    // are meant for a non-empty status.
    binder_exception_t getExceptionCode() const { return AStatus_getExceptionCode(get()); }
    int32_t getServiceSpecificError() const { return AStatus_getServiceSpecificError(get()); }
    binder_status_t getStatus() const { return AStatus_getStatus(get()); }
    // The text belongs to the status; copy it if it must outlive this object.
    const char* getMessage() const { return AStatus_getMessage(get()); }
    std::string getDescription() const {
        const char* description = AStatus_getDescription(get());
        // Copied first because the C string is freed on the next line.
        std::string result(description);
        AStatus_deleteDescription(description);
        return result;
    }

    static ScopedAStatus ok() { return ScopedAStatus(AStatus_newOk()); }
    static ScopedAStatus fromExceptionCode(binder_exception_t exception) {
        return ScopedAStatus(AStatus_fromExceptionCode(exception));
    }
    static ScopedAStatus fromExceptionCodeWithMessage(binder_exception_t exception,
                                                      const char* message) {
        return ScopedAStatus(AStatus_fromExceptionCodeWithMessage(exception, message));
    }
    static ScopedAStatus fromServiceSpecificError(int32_t serviceSpecific) {
        return ScopedAStatus(AStatus_fromServiceSpecificError(serviceSpecific));
    }
    static ScopedAStatus fromServiceSpecificErrorWithMessage(int32_t serviceSpecific,
                                                             const char* message) {
        return ScopedAStatus(AStatus_fromServiceSpecificErrorWithMessage(serviceSpecific, message));
    }
    static ScopedAStatus fromStatus(binder_status_t status) {
        return ScopedAStatus(AStatus_fromStatus(status));
    }
};

class ScopedAIBinder_DeathRecipient
    : public impl::ScopedAResource<AIBinder_DeathRecipient*, AIBinder_DeathRecipient_delete, nullptr> {
  public:
    explicit ScopedAIBinder_DeathRecipient(AIBinder_DeathRecipient* recipient = nullptr)
        : ScopedAResource(recipient) {}
    ScopedAIBinder_DeathRecipient(ScopedAIBinder_DeathRecipient&&) = default;
    ScopedAIBinder_DeathRecipient& operator=(ScopedAIBinder_DeathRecipient&&) = default;
};

// Owns a weak reference to a binder; promote() gives a strong one while the binder lives.
class ScopedAIBinder_Weak
    : public impl::ScopedAResource<AIBinder_Weak*, AIBinder_Weak_delete, nullptr> {
  public:
    explicit ScopedAIBinder_Weak(AIBinder_Weak* weak = nullptr) : ScopedAResource(weak) {}
    ScopedAIBinder_Weak(ScopedAIBinder_Weak&&) = default;
    ScopedAIBinder_Weak& operator=(ScopedAIBinder_Weak&&) = default;

    // The result is null once the binder is gone, so check it before use. The weak reference stays
    // held, and promote() can be called again.
    SpAIBinder promote() const { return SpAIBinder(AIBinder_Weak_promote(get())); }
};

namespace impl {
// Destroy must return void, and ::close returns int, hence this wrapper.
inline void closeFd(int fd) {
    ::close(fd);
}
}  // namespace impl

// Owns a file descriptor; -1 is empty.
class ScopedFileDescriptor : public impl::ScopedAResource<int, impl::closeFd, -1> {
  public:
    // Takes ownership, so the caller must not close fd as well. 0 is a real descriptor and is
    // closed like any other.
    explicit ScopedFileDescriptor(int fd = -1) : ScopedAResource(fd) {}
    ScopedFileDescriptor(ScopedFileDescriptor&&) = default;
    ScopedFileDescriptor& operator=(ScopedFileDescriptor&&) = default;
};

}  // namespace ndk
