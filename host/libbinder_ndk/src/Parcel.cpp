/*
 * Implements reading and writing of parcels, and a small pool per thread that reuses them. Scalars
 * go through writeValue and readValue; strings and arrays put an int32 length first, with -1 for
 * null; descriptors sit in a list beside the data, which holds their index. Values must be read in
 * the order they were written. Lengths found in the data are checked against what is left before
 * an allocator is called, and a failed read may leave the position after the part it consumed.
 */
#include "Parcel.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <type_traits>

namespace {

// Enough for the request and the reply of a call and of a call it makes in turn.
constexpr size_t kKeptParcels = 4;
// A parcel that grew beyond this (a large payload) gives its memory back instead of being kept.
constexpr size_t kKeptCapacity = 4096;

// Set once the calling thread's pool is gone (at its exit), so that a parcel dropped later is
// freed instead of kept.
thread_local bool tPoolGone = false;

// The kept parcels fill slots 0 to count - 1. Being thread-local, the pool needs no lock; a parcel
// joins the pool of the thread that drops it.
struct ParcelPool {
    std::unique_ptr<AParcel> kept[kKeptParcels];
    size_t count = 0;
    // tPoolGone is a plain bool with no destructor, so it can still be read after the pool is
    // destroyed.
    ~ParcelPool() { tPoolGone = true; }
};

thread_local ParcelPool tPool;

template <typename T>
binder_status_t writeValue(AParcel* parcel, T value) {
    if (parcel == nullptr) return STATUS_UNEXPECTED_NULL;
    // T decides how many bytes go out, so the reader has to use a type of the same size.
    parcel->append(&value, sizeof(T));
    return STATUS_OK;
}

template <typename T>
binder_status_t readValue(const AParcel* parcel, T* value) {
    if (parcel == nullptr || value == nullptr) return STATUS_UNEXPECTED_NULL;
    const uint8_t* at = parcel->take(sizeof(T));
    if (at == nullptr) return STATUS_NOT_ENOUGH_DATA;
    // Copied rather than read through a cast pointer, as the bytes need not be aligned for T. On
    // failure *value is left untouched.
    std::memcpy(value, at, sizeof(T));
    return STATUS_OK;
}

// Small scalars travel in a whole 4-byte unit, as binder's.
template <typename Wire, typename T>
binder_status_t writeWidened(AParcel* parcel, T value) {
    // Signed types are sign-extended: the int8_t -5 travels as the int32_t -5. A bool becomes 1 or
    // 0.
    return writeValue<Wire>(parcel, static_cast<Wire>(value));
}

template <typename Wire, typename T>
binder_status_t readNarrowed(const AParcel* parcel, T* value) {
    if (value == nullptr) return STATUS_UNEXPECTED_NULL;
    Wire wire;
    binder_status_t status = readValue(parcel, &wire);
    // The cast keeps the low bits and does not check the range: a uint32_t of 0x10041 reads as the
    // char16_t 0x0041.
    if (status == STATUS_OK) *value = static_cast<T>(wire);
    return status;
}

binder_status_t writeLength(AParcel* parcel, const void* array, int32_t length) {
    if (parcel == nullptr) return STATUS_UNEXPECTED_NULL;
    // Only -1 means null: an empty vector may well have no storage at all.
    if (length < -1 || (array == nullptr && length > 0)) return STATUS_BAD_VALUE;
    return writeValue<int32_t>(parcel, length);
}

// Reads an array length and checks that `elementSize` bytes per element are there, before
// anyone allocates for it.
binder_status_t readLength(const AParcel* parcel, size_t elementSize, int32_t* length) {
    binder_status_t status = readValue(parcel, length);
    if (status != STATUS_OK) return status;
    if (*length < -1) return STATUS_BAD_VALUE;
    // Divides what is left instead of multiplying the length, which cannot overflow. With 20 bytes
    // left and 8-byte elements the limit is 2, so a length of 3 is refused.
    if (*length > 0 && static_cast<size_t>(*length) > parcel->left() / elementSize) {
        return STATUS_NOT_ENOUGH_DATA;
    }
    return STATUS_OK;
}

template <typename T>
binder_status_t writeArray(AParcel* parcel, const T* array, int32_t length) {
    binder_status_t status = writeLength(parcel, array, length);
    // A null or empty array consists of its length alone.
    if (status != STATUS_OK || length <= 0) return status;
    parcel->append(array, sizeof(T) * static_cast<size_t>(length));
    return STATUS_OK;
}

// Calls the allocator for null (-1) and empty (0) arrays too, so that it can prepare its container
// or refuse. A refusal means STATUS_UNEXPECTED_NULL for a null array and STATUS_NO_MEMORY
// otherwise.
template <typename T, typename Allocator>
binder_status_t readArray(const AParcel* parcel, void* arrayData, Allocator allocator) {
    if (parcel == nullptr || allocator == nullptr) return STATUS_UNEXPECTED_NULL;
    int32_t length;
    binder_status_t status = readLength(parcel, sizeof(T), &length);
    if (status != STATUS_OK) return status;
    T* buffer = nullptr;
    if (!allocator(arrayData, length, &buffer)) {
        return length < 0 ? STATUS_UNEXPECTED_NULL : STATUS_NO_MEMORY;
    }
    // With nothing to copy, the allocator may leave the buffer null, as an empty vector's data()
    // can be.
    if (length <= 0) return STATUS_OK;
    if (buffer == nullptr) return STATUS_NO_MEMORY;
    const uint8_t* at = parcel->take(sizeof(T) * static_cast<size_t>(length));
    if (at == nullptr) return STATUS_NOT_ENOUGH_DATA;
    std::memcpy(buffer, at, sizeof(T) * static_cast<size_t>(length));
    return STATUS_OK;
}

}  // namespace

AParcel* takeParcel() {
    // Hands out the parcel kept last. The flag is tested first because tPool must not be touched
    // once it is destroyed.
    if (!tPoolGone && tPool.count > 0) return tPool.kept[--tPool.count].release();
    return std::make_unique<AParcel>().release();
}

void giveBackParcel(AParcel* parcel) {
    // Owned from the start, so the early return below frees the parcel. Null is accepted and does
    // nothing.
    std::unique_ptr<AParcel> owned(parcel);
    if (!owned || tPoolGone || tPool.count == kKeptParcels ||
        owned->data.capacity() > kKeptCapacity) {
        return;
    }
    // clear() keeps the capacity, which is what makes reuse worthwhile. The other fields are reset
    // so that the next user starts at position 0, without old descriptors and without a pointer to
    // a message that may be gone.
    owned->data.clear();
    owned->fds.clear();
    owned->position = 0;
    owned->borrowed = nullptr;
    tPool.kept[tPool.count++] = std::move(owned);
}

AParcel* AParcel_create() {
    return takeParcel();
}

void AParcel_delete(AParcel* parcel) {
    giveBackParcel(parcel);
}

binder_status_t AParcel_writeBool(AParcel* p, bool v) {
    return writeWidened<int32_t>(p, v);
}
binder_status_t AParcel_writeInt32(AParcel* p, int32_t v) {
    return writeValue(p, v);
}
binder_status_t AParcel_writeUint32(AParcel* p, uint32_t v) {
    return writeValue(p, v);
}
binder_status_t AParcel_writeInt64(AParcel* p, int64_t v) {
    return writeValue(p, v);
}
binder_status_t AParcel_writeUint64(AParcel* p, uint64_t v) {
    return writeValue(p, v);
}
binder_status_t AParcel_writeFloat(AParcel* p, float v) {
    return writeValue(p, v);
}
binder_status_t AParcel_writeDouble(AParcel* p, double v) {
    return writeValue(p, v);
}
binder_status_t AParcel_writeChar(AParcel* p, char16_t v) {
    // Unsigned on the wire, so a char16_t above 0x7fff is zero-extended.
    return writeWidened<uint32_t>(p, v);
}
binder_status_t AParcel_writeByte(AParcel* p, int8_t v) {
    return writeWidened<int32_t>(p, v);
}

binder_status_t AParcel_readBool(const AParcel* p, bool* v) {
    if (v == nullptr) return STATUS_UNEXPECTED_NULL;
    int32_t wire;
    binder_status_t status = readValue(p, &wire);
    // A word other than 0 reads as true, so 2 does as well as 1.
    if (status == STATUS_OK) *v = wire != 0;
    return status;
}
binder_status_t AParcel_readInt32(const AParcel* p, int32_t* v) {
    return readValue(p, v);
}
binder_status_t AParcel_readUint32(const AParcel* p, uint32_t* v) {
    return readValue(p, v);
}
binder_status_t AParcel_readInt64(const AParcel* p, int64_t* v) {
    return readValue(p, v);
}
binder_status_t AParcel_readUint64(const AParcel* p, uint64_t* v) {
    return readValue(p, v);
}
binder_status_t AParcel_readFloat(const AParcel* p, float* v) {
    return readValue(p, v);
}
binder_status_t AParcel_readDouble(const AParcel* p, double* v) {
    return readValue(p, v);
}
binder_status_t AParcel_readChar(const AParcel* p, char16_t* v) {
    return readNarrowed<uint32_t>(p, v);
}
binder_status_t AParcel_readByte(const AParcel* p, int8_t* v) {
    return readNarrowed<int32_t>(p, v);
}

// Writes the length without the terminator, then the text and a '\0'. "abc" gives the length 3
// followed by 4 bytes, and an empty string the length 0 followed by the terminator alone.
binder_status_t AParcel_writeString(AParcel* parcel, const char* string, int32_t length) {
    if (parcel == nullptr) return STATUS_UNEXPECTED_NULL;
    // Null is a lone -1, whatever length was passed.
    if (string == nullptr) return writeValue<int32_t>(parcel, -1);
    // The largest int32 is refused because length + 1, which the reader passes to its allocator as
    // an int32, would overflow.
    if (length < 0 || length == std::numeric_limits<int32_t>::max()) return STATUS_BAD_VALUE;
    writeValue<int32_t>(parcel, length);
    uint8_t* at = parcel->grow(static_cast<size_t>(length) + 1);
    std::memcpy(at, string, static_cast<size_t>(length));
    at[length] = '\0';
    return STATUS_OK;
}

binder_status_t AParcel_readString(const AParcel* parcel, void* stringData,
                                   AParcel_stringAllocator allocator) {
    if (parcel == nullptr || allocator == nullptr) return STATUS_UNEXPECTED_NULL;
    int32_t length;
    binder_status_t status = readValue(parcel, &length);
    if (status != STATUS_OK) return status;
    char* buffer = nullptr;
    if (length == -1) {
        // The allocator decides about null: accepting -1 makes the read succeed without a buffer.
        return allocator(stringData, -1, &buffer) ? STATUS_OK : STATUS_UNEXPECTED_NULL;
    }
    if (length < 0 || length == std::numeric_limits<int32_t>::max()) return STATUS_BAD_VALUE;
    const size_t bytes = static_cast<size_t>(length) + 1;
    // Checked with the padding included, and before take, whose result is used below without a
    // null test.
    if (AParcel::padded(bytes) > parcel->left()) return STATUS_NOT_ENOUGH_DATA;
    const uint8_t* at = parcel->take(bytes);
    // The byte after the text must be the terminator, so the allocator's buffer ends up as a
    // proper C string. Zero bytes inside the text are let through.
    if (at[length] != '\0') return STATUS_BAD_VALUE;
    if (!allocator(stringData, length + 1, &buffer) || buffer == nullptr) return STATUS_NO_MEMORY;
    std::memcpy(buffer, at, bytes);
    return STATUS_OK;
}

// Elements are fetched through the getter and written as one int32 each: three bools take 16
// bytes, 4 for the length and 12 for the values.
binder_status_t AParcel_writeBoolArray(AParcel* parcel, const void* arrayData, int32_t length,
                                       bool (*getter)(const void* arrayData, size_t index)) {
    if (length > 0 && getter == nullptr) return STATUS_UNEXPECTED_NULL;
    binder_status_t status = writeLength(parcel, arrayData, length);
    for (int32_t i = 0; status == STATUS_OK && i < length; ++i) {
        status = AParcel_writeBool(parcel, getter(arrayData, static_cast<size_t>(i)));
    }
    return status;
}

binder_status_t AParcel_readBoolArray(const AParcel* parcel, void* arrayData,
                                      AParcel_boolArrayAllocator allocator,
                                      AParcel_boolArraySetter setter) {
    if (parcel == nullptr || allocator == nullptr || setter == nullptr) {
        return STATUS_UNEXPECTED_NULL;
    }
    int32_t length;
    // Each bool takes a whole int32 in the parcel, so that is the element size to check against,
    // not sizeof(bool).
    binder_status_t status = readLength(parcel, sizeof(int32_t), &length);
    if (status != STATUS_OK) return status;
    if (!allocator(arrayData, length)) {
        return length < 0 ? STATUS_UNEXPECTED_NULL : STATUS_NO_MEMORY;
    }
    // For a null array that the allocator accepted, length is -1 and the loop does not run.
    for (int32_t i = 0; i < length; ++i) {
        bool value;
        status = AParcel_readBool(parcel, &value);
        if (status != STATUS_OK) return status;
        setter(arrayData, static_cast<size_t>(i), value);
    }
    return STATUS_OK;
}

// Defines the write and read functions of one element type. The allocator's type name is pasted
// together from Name.
#define HOST_PARCEL_ARRAY(Name, T)                                                                \
    binder_status_t AParcel_write##Name##Array(AParcel* parcel, const T* array, int32_t length) { \
        return writeArray(parcel, array, length);                                                 \
    }                                                                                             \
    binder_status_t AParcel_read##Name##Array(const AParcel* parcel, void* arrayData,             \
                                              AParcel_##Name##ArrayAllocator allocator) {         \
        return readArray<T>(parcel, arrayData, allocator);                                        \
    }
// The pasted names start with a capital, as in Int32, while the allocator types start in lower
// case. These aliases join the two and are expanded when the macro is used below.
#define AParcel_Int32ArrayAllocator AParcel_int32ArrayAllocator
#define AParcel_Uint32ArrayAllocator AParcel_uint32ArrayAllocator
#define AParcel_Int64ArrayAllocator AParcel_int64ArrayAllocator
#define AParcel_Uint64ArrayAllocator AParcel_uint64ArrayAllocator
#define AParcel_FloatArrayAllocator AParcel_floatArrayAllocator
#define AParcel_DoubleArrayAllocator AParcel_doubleArrayAllocator
HOST_PARCEL_ARRAY(Int32, int32_t)
HOST_PARCEL_ARRAY(Uint32, uint32_t)
HOST_PARCEL_ARRAY(Int64, int64_t)
HOST_PARCEL_ARRAY(Uint64, uint64_t)
HOST_PARCEL_ARRAY(Float, float)
HOST_PARCEL_ARRAY(Double, double)
#undef HOST_PARCEL_ARRAY

// Bytes are packed, then padded as a whole.
binder_status_t AParcel_writeByteArray(AParcel* parcel, const int8_t* array, int32_t length) {
    return writeArray(parcel, array, length);
}
binder_status_t AParcel_readByteArray(const AParcel* parcel, void* arrayData,
                                      AParcel_byteArrayAllocator allocator) {
    return readArray<int8_t>(parcel, arrayData, allocator);
}

// A descriptor goes out as the word 1 and its index in the list, null as a single 0. The second
// descriptor of a parcel is thus written as 1, 1.
binder_status_t AParcel_writeParcelFileDescriptor(AParcel* parcel, int fd) {
    if (parcel == nullptr) return STATUS_UNEXPECTED_NULL;
    if (fd < 0) return writeValue<int32_t>(parcel, 0);
    if (parcel->fds.size() >= hostipc::kMaxFds) return STATUS_FDS_NOT_ALLOWED;
    // The parcel owns a duplicate, so the caller keeps its descriptor and may close it right away.
    // Close-on-exec keeps the copy out of programs started by this process.
    hostipc::UniqueFd copy(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.ok()) return STATUS_BAD_VALUE;
    // Nothing is written until the duplicate exists, so a failure above leaves the parcel as it
    // was.
    writeValue<int32_t>(parcel, 1);
    // The size before push_back is the index the copy is about to get.
    writeValue<int32_t>(parcel, static_cast<int32_t>(parcel->fds.size()));
    parcel->fds.push_back(std::move(copy));
    return STATUS_OK;
}

binder_status_t AParcel_readParcelFileDescriptor(const AParcel* parcel, int* fd) {
    if (parcel == nullptr || fd == nullptr) return STATUS_UNEXPECTED_NULL;
    int32_t present;
    binder_status_t status = readValue(parcel, &present);
    if (status != STATUS_OK) return status;
    if (present == 0) {
        *fd = -1;
        return STATUS_OK;
    }
    if (present != 1) return STATUS_BAD_VALUE;
    int32_t index;
    status = readValue(parcel, &index);
    if (status != STATUS_OK) return status;
    const auto& fds = parcel->fdList();
    // The index comes from the data and may be out of range for the descriptors that came along.
    if (index < 0 || static_cast<size_t>(index) >= fds.size()) return STATUS_BAD_VALUE;
    // Hands out a fresh duplicate that the caller must close. The parcel keeps its own, so the
    // same descriptor can be read again after the position is set back.
    int copy = fcntl(fds[static_cast<size_t>(index)].get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return STATUS_NO_MEMORY;
    *fd = copy;
    return STATUS_OK;
}

binder_status_t AParcel_writeStrongBinder(AParcel* parcel, AIBinder* binder) {
    if (parcel == nullptr) return STATUS_UNEXPECTED_NULL;
    // Binders do not travel in a parcel here; null is the one value accepted, written as the word
    // 0.
    if (binder != nullptr) return STATUS_INVALID_OPERATION;
    return writeValue<int32_t>(parcel, 0);
}

binder_status_t AParcel_readStrongBinder(const AParcel* parcel, AIBinder** binder) {
    if (binder == nullptr) return STATUS_UNEXPECTED_NULL;
    int32_t present;
    binder_status_t status = readValue(parcel, &present);
    if (status != STATUS_OK) return status;
    // Mirrors the writer, which puts nothing but 0 here. *binder is set only on success.
    if (present != 0) return STATUS_BAD_VALUE;
    *binder = nullptr;
    return STATUS_OK;
}

int32_t AParcel_getDataPosition(const AParcel* parcel) {
    return parcel ? static_cast<int32_t>(parcel->position) : 0;
}

// Moves the position even through a const parcel, as the reads do. A position equal to the size is
// allowed and means the end, where nothing is left to read.
binder_status_t AParcel_setDataPosition(const AParcel* parcel, int32_t position) {
    if (parcel == nullptr) return STATUS_UNEXPECTED_NULL;
    if (position < 0 || static_cast<size_t>(position) > parcel->size()) return STATUS_BAD_VALUE;
    parcel->position = static_cast<size_t>(position);
    return STATUS_OK;
}

int32_t AParcel_getDataSize(const AParcel* parcel) {
    return parcel ? static_cast<int32_t>(parcel->size()) : 0;
}
