/*
 * Defines the value types that carry HIDL arguments and results: strings, counted and fixed arrays
 * and native handles, plus the death callback and helpers for hex text and enum ranges. The string
 * and the fixed array hold their contents by value, while the vector and the handle either own
 * what they point at or borrow it. Borrowed storage must stay valid for as long as the object
 * refers to it. Copying a vector gives an owning copy even of borrowed elements, and moving one
 * hands over the pointer together with its ownership.
 */
#pragma once

#include <cutils/native_handle.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace android::hidl::base::V1_0 {
// A declaration is enough for the weak pointer in serviceDied, and IBase.h itself includes this
// header.
struct IBase;
}  // namespace android::hidl::base::V1_0

namespace android::hardware {

// A string that may hold any bytes, zero bytes included; size() counts them all.
class hidl_string {
  public:
    hidl_string() = default;
    hidl_string(const char* s) : mData(s ? s : "") {}  // NOLINT(google-explicit-constructor)
    // Keeps zero bytes within length; a null s gives an empty string whatever the length.
    hidl_string(const char* s, size_t length) : mData(s ? std::string(s, length) : "") {}
    hidl_string(const std::string& s) : mData(s) {}  // NOLINT(google-explicit-constructor)

    hidl_string& operator=(const char* s) {
        mData = s ? s : "";
        return *this;
    }
    hidl_string& operator=(const std::string& s) {
        mData = s;
        return *this;
    }

    const char* c_str() const { return mData.c_str(); }
    size_t size() const { return mData.size(); }
    bool empty() const { return mData.empty(); }
    void clear() { mData.clear(); }

    operator std::string() const { return mData; }  // NOLINT(google-explicit-constructor)

    bool operator==(const hidl_string& o) const { return mData == o.mData; }
    bool operator!=(const hidl_string& o) const { return mData != o.mData; }
    // Null equals nothing, not even an empty string. As s ends at its first zero byte, a string
    // holding 'a', 0, 'b' differs from "a".
    bool operator==(const char* s) const { return s && mData == s; }
    bool operator!=(const char* s) const { return !(*this == s); }
    bool operator<(const hidl_string& o) const { return mData < o.mData; }

  private:
    std::string mData;
};

inline std::ostream& operator<<(std::ostream& os, const hidl_string& s) {
    // Writes by size, because streaming c_str() would stop at the first zero byte.
    return os.write(s.c_str(), static_cast<std::streamsize>(s.size()));
}

// A counted array that owns its elements unless it was pointed at external storage.
template <typename T>
class hidl_vec {
  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    hidl_vec() = default;
    explicit hidl_vec(size_t size) { resize(size); }
    hidl_vec(std::initializer_list<T> list) { assign(list.begin(), list.size()); }
    hidl_vec(const std::vector<T>& v) {  // NOLINT(google-explicit-constructor)
        assign(v.begin(), v.size());
    }
    // The second parameter rules out arguments that are not iterators, such as two integers. The
    // range is walked twice, to count and then to copy, so it must allow more than one pass.
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    hidl_vec(It first, It last) {
        assign(first, static_cast<size_t>(std::distance(first, last)));
    }
    hidl_vec(const hidl_vec& o) { assign(o.begin(), o.mSize); }
    hidl_vec(hidl_vec&& o) noexcept { swap(o); }
    ~hidl_vec() = default;

    hidl_vec& operator=(const hidl_vec& o) {
        if (this != &o) {
            // The copy is complete before the swap, so if copying an element throws, this vector
            // keeps its old contents.
            hidl_vec copy(o);
            swap(copy);
        }
        return *this;
    }
    hidl_vec& operator=(hidl_vec&& o) noexcept {
        if (this != &o) {
            // The old elements go into the temporary and are destroyed with it, which leaves o
            // empty rather than holding them.
            hidl_vec empty;
            swap(empty);
            swap(o);
        }
        return *this;
    }
    hidl_vec& operator=(const std::vector<T>& v) { return *this = hidl_vec(v); }

    // Points at data without copying. With shouldOwn the vector frees it with delete[].
    void setToExternal(T* data, size_t size, bool shouldOwn = false) {
        // Frees an array owned before, so data must not point into it. With shouldOwn, data must
        // come from new T[].
        mOwned.reset(shouldOwn ? data : nullptr);
        mBuffer = data;
        mSize = data ? size : 0;
    }

    size_t size() const { return mSize; }
    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }
    T& operator[](size_t i) { return mBuffer[i]; }
    const T& operator[](size_t i) const { return mBuffer[i]; }
    iterator begin() { return mBuffer; }
    iterator end() { return mBuffer + mSize; }
    const_iterator begin() const { return mBuffer; }
    const_iterator end() const { return mBuffer + mSize; }

    // Keeps the first min(size, new size) elements; new ones are value-initialised.
    void resize(size_t size) {
        // Always allocates afresh, so earlier pointers and iterators no longer refer to this
        // vector. Going from 3 elements to 5 moves 3 and leaves 2 value-initialised; size 0 leaves
        // a null buffer and skips the loop. Borrowed elements are moved out of their external
        // storage, and the vector owns its array from then on.
        std::unique_ptr<T[]> grown = size ? std::make_unique<T[]>(size) : nullptr;
        for (size_t i = 0; i < std::min(size, mSize); ++i) grown[i] = std::move(mBuffer[i]);
        // Must be read before the move below, which sets grown to null. That move also frees the
        // old owned array, by now emptied of the elements kept.
        mBuffer = grown.get();
        mOwned = std::move(grown);
        mSize = size;
    }

    operator std::vector<T>() const {  // NOLINT(google-explicit-constructor)
        return std::vector<T>(begin(), end());
    }

    bool operator==(const hidl_vec& o) const {
        // The sizes are compared first because std::equal takes its length from this vector alone
        // and would read past a shorter o.
        return mSize == o.mSize && std::equal(begin(), end(), o.begin());
    }
    bool operator!=(const hidl_vec& o) const { return !(*this == o); }

  private:
    // Used by the constructors alone, so resize has no old elements to keep and each new slot is
    // overwritten.
    template <typename It>
    void assign(It first, size_t size) {
        resize(size);
        for (size_t i = 0; i < size; ++i, ++first) mBuffer[i] = *first;
    }
    void swap(hidl_vec& o) noexcept {
        std::swap(mOwned, o.mOwned);
        std::swap(mBuffer, o.mBuffer);
        std::swap(mSize, o.mSize);
    }

    // Null while the elements are borrowed or there are none; otherwise it holds the same address
    // as mBuffer, which all access goes through.
    std::unique_ptr<T[]> mOwned;
    T* mBuffer = nullptr;
    size_t mSize = 0;
};

// A fixed-size array as HIDL's T[N].
template <typename T, size_t N>
class hidl_array {
  public:
    hidl_array() = default;
    // source must have at least N readable elements, since no length is passed to check.
    explicit hidl_array(const T* source) { std::copy(source, source + N, mBuffer.begin()); }

    T* data() { return mBuffer.data(); }
    const T* data() const { return mBuffer.data(); }
    T& operator[](size_t i) { return mBuffer[i]; }
    const T& operator[](size_t i) const { return mBuffer[i]; }
    static constexpr size_t size() { return N; }

    bool operator==(const hidl_array& o) const { return mBuffer == o.mBuffer; }
    bool operator!=(const hidl_array& o) const { return mBuffer != o.mBuffer; }

  private:
    // The braces value-initialise the elements, so a default array of integers is all zeros.
    std::array<T, N> mBuffer{};
};

// A native handle, owned or borrowed. Copies clone the handle, duplicating its descriptors.
class hidl_handle {
  public:
    hidl_handle() = default;
    // Borrows the handle: mOwnsHandle stays false, so the caller still has to close and free it.
    hidl_handle(const native_handle_t* handle)  // NOLINT(google-explicit-constructor)
        : mHandle(handle) {}
    hidl_handle(const hidl_handle& o);
    hidl_handle(hidl_handle&& o) noexcept;
    ~hidl_handle();

    hidl_handle& operator=(const hidl_handle& o);
    hidl_handle& operator=(hidl_handle&& o) noexcept;
    hidl_handle& operator=(const native_handle_t* handle);

    // With shouldOwn the handle's descriptors are closed and the handle freed with this object.
    void setTo(native_handle_t* handle, bool shouldOwn = false);

    const native_handle_t* getNativeHandle() const { return mHandle; }
    const native_handle_t* operator->() const { return mHandle; }
    operator const native_handle_t*() const { return mHandle; }  // NOLINT

  private:
    void freeHandle();

    const native_handle_t* mHandle = nullptr;
    bool mOwnsHandle = false;
};

// Told when the process serving an interface dies.
struct hidl_death_recipient : virtual public RefBase {
    // who is a weak reference, so promote it and check the result before using the object.
    virtual void serviceDied(uint64_t cookie, const wp<::android::hidl::base::V1_0::IBase>& who) = 0;
};

namespace details {

// Specialised by the generated code of each enum with its enumerators in declaration order.
template <typename T>
inline constexpr std::array<T, 0> hidl_enum_values = {};

// "0x" and the lowercase hex digits of the value taken unsigned; 0 gives "0".
std::string toHexString(uint64_t value);

template <typename T>
std::string toHexString(T value) {
    static_assert(std::is_integral_v<T>, "integers only");
    // Going through the unsigned type of the same width stops sign extension: an int8_t of -1
    // gives "0xff", not sixteen f digits. The uint64_t argument then picks the plain overload, so
    // this does not recurse.
    return toHexString(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value)));
}

}  // namespace details

// Iterates over the enumerators of a HIDL enum.
template <typename T, typename = std::enable_if_t<std::is_enum_v<T>>>
struct hidl_enum_range {
    // An enum without a specialisation of hidl_enum_values gives an empty range, not a compile
    // error.
    constexpr auto begin() const { return std::begin(details::hidl_enum_values<T>); }
    constexpr auto end() const { return std::end(details::hidl_enum_values<T>); }
    constexpr auto cbegin() const { return begin(); }
    constexpr auto cend() const { return end(); }
};

}  // namespace android::hardware
