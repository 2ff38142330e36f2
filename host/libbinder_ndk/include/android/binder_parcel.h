#pragma once

#include <android/binder_status.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/cdefs.h>

struct AIBinder;
typedef struct AIBinder AIBinder;

__BEGIN_DECLS

// The data of one transaction or reply. Reads advance a cursor and fail with
// STATUS_NOT_ENOUGH_DATA past the end, or STATUS_BAD_VALUE on a malformed value.
struct AParcel;
typedef struct AParcel AParcel;

void AParcel_delete(AParcel* parcel);

binder_status_t AParcel_writeBool(AParcel* parcel, bool value);
binder_status_t AParcel_writeInt32(AParcel* parcel, int32_t value);
binder_status_t AParcel_writeUint32(AParcel* parcel, uint32_t value);
binder_status_t AParcel_writeInt64(AParcel* parcel, int64_t value);
binder_status_t AParcel_writeUint64(AParcel* parcel, uint64_t value);
binder_status_t AParcel_writeFloat(AParcel* parcel, float value);
binder_status_t AParcel_writeDouble(AParcel* parcel, double value);
binder_status_t AParcel_writeChar(AParcel* parcel, char16_t value);
binder_status_t AParcel_writeByte(AParcel* parcel, int8_t value);

binder_status_t AParcel_readBool(const AParcel* parcel, bool* value);
binder_status_t AParcel_readInt32(const AParcel* parcel, int32_t* value);
binder_status_t AParcel_readUint32(const AParcel* parcel, uint32_t* value);
binder_status_t AParcel_readInt64(const AParcel* parcel, int64_t* value);
binder_status_t AParcel_readUint64(const AParcel* parcel, uint64_t* value);
binder_status_t AParcel_readFloat(const AParcel* parcel, float* value);
binder_status_t AParcel_readDouble(const AParcel* parcel, double* value);
binder_status_t AParcel_readChar(const AParcel* parcel, char16_t* value);
binder_status_t AParcel_readByte(const AParcel* parcel, int8_t* value);

// `length` excludes the NUL; a null string with length -1 writes a null string.
binder_status_t AParcel_writeString(AParcel* parcel, const char* string, int32_t length);
// Asked once for a buffer of `length` bytes including the NUL (-1 for a null string).
typedef bool (*AParcel_stringAllocator)(void* stringData, int32_t length, char** buffer);
binder_status_t AParcel_readString(const AParcel* parcel, void* stringData,
                                   AParcel_stringAllocator allocator);

// A length of -1 (with a null array) writes a null array.
binder_status_t AParcel_writeBoolArray(AParcel* parcel, const void* arrayData, int32_t length,
                                       bool (*getter)(const void* arrayData, size_t index));
binder_status_t AParcel_writeInt32Array(AParcel* parcel, const int32_t* array, int32_t length);
binder_status_t AParcel_writeUint32Array(AParcel* parcel, const uint32_t* array, int32_t length);
binder_status_t AParcel_writeInt64Array(AParcel* parcel, const int64_t* array, int32_t length);
binder_status_t AParcel_writeUint64Array(AParcel* parcel, const uint64_t* array, int32_t length);
binder_status_t AParcel_writeFloatArray(AParcel* parcel, const float* array, int32_t length);
binder_status_t AParcel_writeDoubleArray(AParcel* parcel, const double* array, int32_t length);
binder_status_t AParcel_writeByteArray(AParcel* parcel, const int8_t* array, int32_t length);

// Called once with the length read (-1 for null); returning false gives STATUS_NO_MEMORY.
typedef bool (*AParcel_int32ArrayAllocator)(void* arrayData, int32_t length, int32_t** outBuffer);
typedef bool (*AParcel_uint32ArrayAllocator)(void* arrayData, int32_t length, uint32_t** outBuffer);
typedef bool (*AParcel_int64ArrayAllocator)(void* arrayData, int32_t length, int64_t** outBuffer);
typedef bool (*AParcel_uint64ArrayAllocator)(void* arrayData, int32_t length, uint64_t** outBuffer);
typedef bool (*AParcel_floatArrayAllocator)(void* arrayData, int32_t length, float** outBuffer);
typedef bool (*AParcel_doubleArrayAllocator)(void* arrayData, int32_t length, double** outBuffer);
typedef bool (*AParcel_byteArrayAllocator)(void* arrayData, int32_t length, int8_t** outBuffer);
typedef bool (*AParcel_boolArrayAllocator)(void* arrayData, int32_t length);
typedef void (*AParcel_boolArraySetter)(void* arrayData, size_t index, bool value);

binder_status_t AParcel_readBoolArray(const AParcel* parcel, void* arrayData,
                                      AParcel_boolArrayAllocator allocator,
                                      AParcel_boolArraySetter setter);
binder_status_t AParcel_readInt32Array(const AParcel* parcel, void* arrayData,
                                       AParcel_int32ArrayAllocator allocator);
binder_status_t AParcel_readUint32Array(const AParcel* parcel, void* arrayData,
                                        AParcel_uint32ArrayAllocator allocator);
binder_status_t AParcel_readInt64Array(const AParcel* parcel, void* arrayData,
                                       AParcel_int64ArrayAllocator allocator);
binder_status_t AParcel_readUint64Array(const AParcel* parcel, void* arrayData,
                                        AParcel_uint64ArrayAllocator allocator);
binder_status_t AParcel_readFloatArray(const AParcel* parcel, void* arrayData,
                                       AParcel_floatArrayAllocator allocator);
binder_status_t AParcel_readDoubleArray(const AParcel* parcel, void* arrayData,
                                        AParcel_doubleArrayAllocator allocator);
binder_status_t AParcel_readByteArray(const AParcel* parcel, void* arrayData,
                                      AParcel_byteArrayAllocator allocator);

// Does not take ownership: the parcel keeps a duplicate. -1 writes a null descriptor.
binder_status_t AParcel_writeParcelFileDescriptor(AParcel* parcel, int fd);
// *fd is a new descriptor the caller closes, or -1 for a null one.
binder_status_t AParcel_readParcelFileDescriptor(const AParcel* parcel, int* fd);

// Binder objects do not travel on the host: only a null binder can be written (anything else is
// STATUS_INVALID_OPERATION), and reading gives null.
binder_status_t AParcel_writeStrongBinder(AParcel* parcel, AIBinder* binder);
binder_status_t AParcel_readStrongBinder(const AParcel* parcel, AIBinder** binder);

// For EX_TRANSACTION_FAILED writes nothing and returns the carried status.
binder_status_t AParcel_writeStatusHeader(AParcel* parcel, const AStatus* status);
// *status is a new status the caller owns.
binder_status_t AParcel_readStatusHeader(const AParcel* parcel, AStatus** status);

int32_t AParcel_getDataPosition(const AParcel* parcel);
binder_status_t AParcel_setDataPosition(const AParcel* parcel, int32_t position);
int32_t AParcel_getDataSize(const AParcel* parcel);
// A new empty parcel the caller frees with AParcel_delete.
AParcel* AParcel_create(void);

__END_DECLS
