#pragma once

#include <utils/LightRefBase.h>
#include <utils/StrongPointer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

namespace android {

// Intrusive strong and weak reference counting, thread-safe. By default the object is
// deleted when its last strong reference goes; extendObjectLifetime(OBJECT_LIFETIME_WEAK)
// keeps it until the last weak reference goes instead.
class RefBase {
  public:
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    // Takes a strong reference even when onIncStrongAttempted would refuse one.
    void forceIncStrong(const void* id) const;
    // The raw count; before the first strong reference it is a large sentinel value.
    int32_t getStrongCount() const;

    class weakref_type {
      public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // Turns a weak reference into a strong one if the object is still alive.
        bool attemptIncStrong(const void* id);
        bool attemptIncWeak(const void* id);
        int32_t getWeakCount() const;

      protected:
        weakref_type() = default;
        ~weakref_type() = default;
    };

    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;

    using basetype = RefBase;

    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

  protected:
    RefBase();
    virtual ~RefBase();

    enum {
        OBJECT_LIFETIME_STRONG = 0x0000,
        OBJECT_LIFETIME_WEAK = 0x0001,
        OBJECT_LIFETIME_MASK = 0x0001
    };
    void extendObjectLifetime(int32_t mode);

    enum { FIRST_INC_STRONG = 0x0001 };

    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);
    // Asked by attemptIncStrong when an object with weak lifetime has no strong reference.
    virtual bool onIncStrongAttempted(uint32_t flags, const void* id);
    virtual void onLastWeakRef(const void* id);

  private:
    friend class weakref_type;
    class weakref_impl;

    weakref_impl* const mRefs;
};

// Weak pointer: does not keep the object alive; promote() gives a strong pointer or null.
template <typename T>
class wp {
  public:
    using weakref_type = RefBase::weakref_type;

    wp() : m_ptr(nullptr), m_refs(nullptr) {}
    wp(std::nullptr_t) : wp() {}  // NOLINT(google-explicit-constructor)
    wp(T* other) : m_ptr(other), m_refs(other ? other->createWeak(this) : nullptr) {}  // NOLINT
    wp(const sp<T>& other)  // NOLINT(google-explicit-constructor)
        : m_ptr(other.get()), m_refs(m_ptr ? m_ptr->createWeak(this) : nullptr) {}
    wp(const wp<T>& other) : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_refs) m_refs->incWeak(this);
    }
    wp(wp<T>&& other) noexcept : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        other.m_ptr = nullptr;
        other.m_refs = nullptr;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    wp(const sp<U>& other)  // NOLINT(google-explicit-constructor)
        : m_ptr(other.get()), m_refs(m_ptr ? m_ptr->createWeak(this) : nullptr) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    wp(const wp<U>& other)  // NOLINT(google-explicit-constructor)
        : m_ptr(other.m_ptr), m_refs(other.m_refs) {
        if (m_refs) m_refs->incWeak(this);
    }

    ~wp() {
        if (m_refs) m_refs->decWeak(this);
    }

    // Takes the new reference before dropping the old one, so self-assignment is safe.
    wp& operator=(const wp<T>& other) {  // NOLINT(bugprone-unhandled-self-assignment)
        if (other.m_refs) other.m_refs->incWeak(this);
        if (m_refs) m_refs->decWeak(this);
        m_ptr = other.m_ptr;
        m_refs = other.m_refs;
        return *this;
    }
    wp& operator=(wp<T>&& other) noexcept {
        if (this != &other) {
            if (m_refs) m_refs->decWeak(this);
            m_ptr = other.m_ptr;
            m_refs = other.m_refs;
            other.m_ptr = nullptr;
            other.m_refs = nullptr;
        }
        return *this;
    }
    wp& operator=(T* other) { return *this = wp<T>(other); }
    wp& operator=(const sp<T>& other) { return *this = wp<T>(other); }
    wp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }

    sp<T> promote() const {
        sp<T> result;
        if (m_ptr && m_refs->attemptIncStrong(&result)) result.set_pointer(m_ptr);
        return result;
    }

    void clear() {
        weakref_type* const old = m_refs;
        m_ptr = nullptr;
        m_refs = nullptr;
        if (old) old->decWeak(this);
    }

    weakref_type* get_refs() const { return m_refs; }
    // The raw pointer, which may dangle: only for comparisons and logging.
    T* unsafe_get() const { return m_ptr; }

    // A wp may outlive its object, and a new object may then take the same address: identity is
    // the counts block, which stays allocated while any wp names it.
    template <typename U>
    bool operator==(const wp<U>& o) const {
        return m_refs == o.m_refs;
    }
    template <typename U>
    bool operator!=(const wp<U>& o) const {
        return !(*this == o);
    }
    template <typename U>
    bool operator==(const sp<U>& o) const {
        return o == nullptr ? m_ptr == nullptr : m_refs == o->getWeakRefs();
    }
    template <typename U>
    bool operator!=(const sp<U>& o) const {
        return !(*this == o);
    }
    // Ordered by address, then by counts block, so that the order agrees with ==.
    template <typename U>
    bool operator<(const wp<U>& o) const {
        using Common = std::common_type_t<T*, U*>;
        if (m_ptr == o.m_ptr) return std::less<weakref_type*>()(m_refs, o.m_refs);
        return std::less<Common>()(m_ptr, o.m_ptr);
    }
    template <typename U>
    bool operator>(const wp<U>& o) const {
        return o < *this;
    }
    template <typename U>
    bool operator<=(const wp<U>& o) const {
        return !(o < *this);
    }
    template <typename U>
    bool operator>=(const wp<U>& o) const {
        return !(*this < o);
    }
    // A raw pointer carries no identity beyond its address.
    template <typename U>
    bool operator==(const U* o) const {
        return m_ptr == o;
    }
    template <typename U>
    bool operator!=(const U* o) const {
        return m_ptr != o;
    }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    bool operator!=(std::nullptr_t) const { return m_ptr != nullptr; }

  private:
    template <typename Y>
    friend class wp;

    T* m_ptr;
    weakref_type* m_refs;
};

}  // namespace android
