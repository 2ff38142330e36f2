#pragma once

#include <android/binder_ibinder.h>

#include <cstdint>

namespace testbinder {

inline constexpr const char* kRawDescriptor = "test.binder.IRaw";
inline constexpr const char* kRawInstance = "test.binder.IRaw/default";

// The operations of the raw test service, a plain AIBinder_Class without generated code.
enum RawCode : transaction_code_t {
    // Reads bool, int32, uint32, int64, uint64, float, double, char16, byte, string, a null
    // string, int32[], int64[], byte[], a null int32[], and writes them back in that order.
    kEcho = FIRST_CALL_TRANSACTION,
    // Reads one descriptor, answers the bytes read from it and a new pipe holding "reply".
    kReadFd,
    // Reads an int32 n, answers n bytes of 0x5a as a byte array.
    kBigReply,
    // Reads one int32 and answers it.
    kEchoInt,
    // Ends the server process without answering.
    kDie,
    // Reads one descriptor, waits until a byte can be read from it, and answers that byte.
    kAwaitByte,
};

// The class of the raw service; its binders carry no user data. Its dump writes "dump" and each
// argument after a blank; its shell command writes the arguments joined by blanks to out and
// "err" to err. Both answer STATUS_INVALID_OPERATION when the first argument is "fail".
AIBinder_Class* rawClass();

}  // namespace testbinder
