/*
 * Keeps an object alive for as long as a non-null pointer to it is stored, by calling incStrong
 * and decStrong on the object itself. Copying adds a reference, moving hands over the existing one
 * and leaves the source null, and destruction or clear() gives it back. Equality and the std::hash
 * specialisation work on the stored address, not on the object's contents. wp in RefBase.h also
 * uses the private side: its promote() takes a reference through attemptIncStrong and then passes
 * the pointer to set_pointer, which must not count it again.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace android {

// Declared rather than included: RefBase.h includes this header, and sp needs the name for its
// friend declaration.
template <typename T>
class wp;

// Strong pointer to an object with intrusive incStrong/decStrong counting.
template <typename T>
class sp {
  public:
    sp() : m_ptr(nullptr) {}
    sp(std::nullptr_t) : m_ptr(nullptr) {}  // NOLINT(google-explicit-constructor)
    // The count belongs to the object, so building two sp from the same raw pointer gives two
    // counted references, not two rival owners.
    sp(T* other) : m_ptr(other) {           // NOLINT(google-explicit-constructor)
        if (m_ptr) m_ptr->incStrong(this);
    }
    sp(const sp<T>& other) : m_ptr(other.m_ptr) {
        if (m_ptr) m_ptr->incStrong(this);
    }
    // The count does not change. Nulling the source keeps its destructor from dropping the
    // reference that now belongs here.
    sp(sp<T>&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(U* other) : m_ptr(other) {  // NOLINT(google-explicit-constructor)
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(const sp<U>& other) : m_ptr(other.m_ptr) {  // NOLINT(google-explicit-constructor)
        if (m_ptr) m_ptr->incStrong(this);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp(sp<U>&& other) noexcept : m_ptr(other.m_ptr) {  // NOLINT(google-explicit-constructor)
        other.m_ptr = nullptr;
    }

    ~sp() {
        if (m_ptr) m_ptr->decStrong(this);
    }

    // Takes the new reference before dropping the old one, so self-assignment is safe.
    sp& operator=(const sp<T>& other) {  // NOLINT(bugprone-unhandled-self-assignment)
        T* const incoming = other.m_ptr;
        if (incoming) incoming->incStrong(this);
        if (m_ptr) m_ptr->decStrong(this);
        m_ptr = incoming;
        return *this;
    }
    sp& operator=(sp<T>&& other) noexcept {
        // Without this test a self-move would drop the reference and leave the pointer null.
        if (this != &other) {
            if (m_ptr) m_ptr->decStrong(this);
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
        }
        return *this;
    }
    sp& operator=(T* other) {
        // Counting up first matters when the same object is assigned again: a count of 1 goes to 2
        // and back to 1, and does not touch 0, which would delete the object.
        if (other) other->incStrong(this);
        if (m_ptr) m_ptr->decStrong(this);
        m_ptr = other;
        return *this;
    }
    sp& operator=(std::nullptr_t) {
        clear();
        return *this;
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp& operator=(const sp<U>& other) {
        return *this = sp<T>(other);
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    sp& operator=(sp<U>&& other) {
        return *this = sp<T>(std::move(other));
    }

    // The member is nulled before the count drops, because decStrong may run the object's
    // destructor, and code reached from there must not find the dying object through this pointer.
    void clear() {
        T* const old = m_ptr;
        m_ptr = nullptr;
        if (old) old->decStrong(this);
    }

    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

  private:
    // Each sp<Y> is a separate class, so the converting constructors need this to reach the other
    // one's m_ptr.
    template <typename Y>
    friend class sp;
    template <typename Y>
    friend class wp;

    // Adopts a strong reference that the caller has already taken.
    void set_pointer(T* ptr) { m_ptr = ptr; }

    T* m_ptr;
};

template <typename T, typename U>
bool operator==(const sp<T>& a, const sp<U>& b) {
    return a.get() == b.get();
}
template <typename T, typename U>
bool operator!=(const sp<T>& a, const sp<U>& b) {
    return a.get() != b.get();
}
template <typename T, typename U>
bool operator<(const sp<T>& a, const sp<U>& b) {
    return std::less<const void*>()(a.get(), b.get());
}
template <typename T, typename U>
bool operator>(const sp<T>& a, const sp<U>& b) {
    return b < a;
}
template <typename T, typename U>
bool operator<=(const sp<T>& a, const sp<U>& b) {
    return !(b < a);
}
template <typename T, typename U>
bool operator>=(const sp<T>& a, const sp<U>& b) {
    return !(a < b);
}

template <typename T, typename U>
bool operator==(const sp<T>& a, const U* b) {
    return a.get() == b;
}
template <typename T, typename U>
bool operator==(const U* a, const sp<T>& b) {
    return a == b.get();
}
template <typename T, typename U>
bool operator!=(const sp<T>& a, const U* b) {
    return a.get() != b;
}
template <typename T, typename U>
bool operator!=(const U* a, const sp<T>& b) {
    return a != b.get();
}

// nullptr has no pointee type from which U could be deduced, so it needs overloads of its own.
template <typename T>
bool operator==(const sp<T>& a, std::nullptr_t) {
    return a.get() == nullptr;
}
template <typename T>
bool operator==(std::nullptr_t, const sp<T>& b) {
    return b.get() == nullptr;
}
template <typename T>
bool operator!=(const sp<T>& a, std::nullptr_t) {
    return a.get() != nullptr;
}
template <typename T>
bool operator!=(std::nullptr_t, const sp<T>& b) {
    return b.get() != nullptr;
}

}  // namespace android

namespace std {
template <typename T>
struct hash<android::sp<T>> {
    size_t operator()(const android::sp<T>& p) const { return std::hash<T*>()(p.get()); }
};
}  // namespace std
