/*
 * Puts std::string, std::vector and ScopedFileDescriptor on top of the C parcel calls. Writes pass
 * the container's storage and length down; reads hand the C reader a captureless lambda that
 * resizes the container to the length found and returns its storage to be filled in place. Vectors
 * of numbers go through impl::ArrayIo, which maps the element type to its C function, while bool
 * and string vectors have overloads of their own. A null string or array is refused, and a failed
 * read may leave the target resized or partly filled.
 */
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_parcel.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ndk {

// c_str() is non-null even for an empty string, so that goes out as length 0 and not as null.
inline binder_status_t AParcel_writeString(AParcel* parcel, const std::string& str) {
    return ::AParcel_writeString(parcel, str.c_str(), static_cast<int32_t>(str.size()));
}

inline binder_status_t AParcel_readString(const AParcel* parcel, std::string* str) {
    auto allocator = [](void* data, int32_t length, char** buffer) -> bool {
        if (length <= 0) return false;  // a null string does not fit std::string
        auto* s = static_cast<std::string*>(data);
        // The length counts the terminator: "abc" arrives as 4, the string becomes 3 long, and the
        // reader's fourth byte lands as '\0' on the string's own terminator. An empty string
        // arrives as 1.
        s->resize(static_cast<size_t>(length) - 1);
        *buffer = s->data();
        return true;
    };
    return ::AParcel_readString(parcel, str, allocator);
}

inline binder_status_t AParcel_writeVectorSize(AParcel* parcel, size_t size) {
    // The count travels as an int32, which a larger size would not fit.
    if (size > INT32_MAX) return STATUS_BAD_VALUE;
    return AParcel_writeInt32(parcel, static_cast<int32_t>(size));
}

// Resizes *vec to the size read; a negative size (null) is refused.
template <typename T>
binder_status_t AParcel_resizeVector(const AParcel* parcel, std::vector<T>* vec) {
    int32_t size;
    binder_status_t status = AParcel_readInt32(parcel, &size);
    if (status != STATUS_OK) return status;
    if (size < 0) return STATUS_UNEXPECTED_NULL;
    // Each element takes at least four bytes, so a size beyond the data left is a lie.
    int32_t left = AParcel_getDataSize(parcel) - AParcel_getDataPosition(parcel);
    // With 20 bytes left, a count of 5 passes and 6 is refused before resize can allocate for it.
    if (size > left / 4) return STATUS_NOT_ENOUGH_DATA;
    vec->resize(static_cast<size_t>(size));
    return STATUS_OK;
}

namespace impl {

// Left undefined, so a vector of an unsupported element type fails to compile.
template <typename T>
struct ArrayIo;

// read is a template over the allocator, as its function pointer type differs with T.
#define NDK_HOST_ARRAY_IO(T, Name)                                        \
    template <>                                                           \
    struct ArrayIo<T> {                                                   \
        static binder_status_t write(AParcel* p, const T* a, int32_t n) { \
            return ::AParcel_write##Name##Array(p, a, n);                 \
        }                                                                 \
        template <typename A>                                             \
        static binder_status_t read(const AParcel* p, void* d, A alloc) { \
            return ::AParcel_read##Name##Array(p, d, alloc);              \
        }                                                                 \
    };
NDK_HOST_ARRAY_IO(int32_t, Int32)
NDK_HOST_ARRAY_IO(uint32_t, Uint32)
NDK_HOST_ARRAY_IO(int64_t, Int64)
NDK_HOST_ARRAY_IO(uint64_t, Uint64)
NDK_HOST_ARRAY_IO(float, Float)
NDK_HOST_ARRAY_IO(double, Double)
NDK_HOST_ARRAY_IO(int8_t, Byte)
#undef NDK_HOST_ARRAY_IO

}  // namespace impl

template <typename T>
binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<T>& vec) {
    if (vec.size() > INT32_MAX) return STATUS_BAD_VALUE;
    // An empty vector may pass a null data() here: with length 0 the writer takes it as empty, not
    // as null.
    return impl::ArrayIo<T>::write(parcel, vec.data(), static_cast<int32_t>(vec.size()));
}

template <typename T>
binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<T>* vec) {
    auto allocator = [](void* data, int32_t length, T** buffer) -> bool {
        if (length < 0) return false;  // a null array does not fit std::vector
        auto* v = static_cast<std::vector<T>*>(data);
        v->resize(static_cast<size_t>(length));
        *buffer = v->data();
        return true;
    };
    // The plus turns the lambda into a plain function pointer, which ArrayIo passes on to the C
    // reader.
    return impl::ArrayIo<T>::read(parcel, vec, +allocator);
}

// std::vector<bool> has no array of bool to point at, so elements are fetched one by one through a
// getter. As a non-template, this overload wins over the template above.
inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<bool>& vec) {
    if (vec.size() > INT32_MAX) return STATUS_BAD_VALUE;
    auto getter = [](const void* data, size_t i) -> bool {
        return (*static_cast<const std::vector<bool>*>(data))[i];
    };
    return ::AParcel_writeBoolArray(parcel, &vec, static_cast<int32_t>(vec.size()), getter);
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<bool>* vec) {
    auto allocator = [](void* data, int32_t length) -> bool {
        if (length < 0) return false;
        static_cast<std::vector<bool>*>(data)->resize(static_cast<size_t>(length));
        return true;
    };
    auto setter = [](void* data, size_t i, bool value) {
        (*static_cast<std::vector<bool>*>(data))[i] = value;
    };
    return ::AParcel_readBoolArray(parcel, vec, allocator, setter);
}

inline binder_status_t AParcel_writeVector(AParcel* parcel, const std::vector<std::string>& vec) {
    binder_status_t status = AParcel_writeVectorSize(parcel, vec.size());
    for (size_t i = 0; status == STATUS_OK && i < vec.size(); ++i) {
        status = AParcel_writeString(parcel, vec[i]);
    }
    return status;
}

inline binder_status_t AParcel_readVector(const AParcel* parcel, std::vector<std::string>* vec) {
    binder_status_t status = AParcel_resizeVector(parcel, vec);
    for (size_t i = 0; status == STATUS_OK && i < vec->size(); ++i) {
        status = AParcel_readString(parcel, &(*vec)[i]);
    }
    return status;
}

// -1 is refused: the descriptor is required.
inline binder_status_t AParcel_writeRequiredParcelFileDescriptor(AParcel* parcel,
                                                                 const ScopedFileDescriptor& fd) {
    if (fd.get() < 0) return STATUS_UNEXPECTED_NULL;
    return ::AParcel_writeParcelFileDescriptor(parcel, fd.get());
}

inline binder_status_t AParcel_readRequiredParcelFileDescriptor(const AParcel* parcel,
                                                                ScopedFileDescriptor* fd) {
    int readFd;
    binder_status_t status = ::AParcel_readParcelFileDescriptor(parcel, &readFd);
    if (status != STATUS_OK) return status;
    if (readFd < 0) return STATUS_UNEXPECTED_NULL;
    // The read gives a new descriptor that the caller owns, so it is handed to fd at once. On the
    // failures above, fd keeps what it had.
    fd->set(readFd);
    return STATUS_OK;
}

// A descriptor below 0 is accepted here and travels as null; the nullable reader turns that back
// into -1.
inline binder_status_t AParcel_writeNullableParcelFileDescriptor(AParcel* parcel,
                                                                 const ScopedFileDescriptor& fd) {
    return ::AParcel_writeParcelFileDescriptor(parcel, fd.get());
}

inline binder_status_t AParcel_readNullableParcelFileDescriptor(const AParcel* parcel,
                                                                ScopedFileDescriptor* fd) {
    int readFd;
    binder_status_t status = ::AParcel_readParcelFileDescriptor(parcel, &readFd);
    if (status == STATUS_OK) fd->set(readFd);
    return status;
}

}  // namespace ndk
