/*
 * Implements a binder service by hand on one AIBinder_Class. rawClass hands out that class, whose
 * transactions arrive in onTransact and are dispatched by code; dumps and shell commands have
 * handlers of their own. A handler reads its arguments in the order the client wrote them, writes
 * its reply to the out parcel, and returns a status for the caller. Nothing is kept between calls.
 */
#include "RawService.h"

#include <android/binder_parcel_utils.h>
#include <android/binder_shell.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testbinder {
namespace {

binder_status_t echo(const AParcel* in, AParcel* out) {
    bool b;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f;
    double d;
    char16_t c;
    int8_t y;
    std::string s;
    std::vector<int32_t> ints;
    std::vector<int64_t> longs;
    std::vector<int8_t> bytes;
    binder_status_t st = STATUS_OK;
    // Keeps the first failure. The argument is evaluated before step runs, so later reads are
    // still made after a failure, but their results cannot replace the stored status.
    auto step = [&st](binder_status_t next) {
        if (st == STATUS_OK) st = next;
    };
    step(AParcel_readBool(in, &b));
    step(AParcel_readInt32(in, &i32));
    step(AParcel_readUint32(in, &u32));
    step(AParcel_readInt64(in, &i64));
    step(AParcel_readUint64(in, &u64));
    step(AParcel_readFloat(in, &f));
    step(AParcel_readDouble(in, &d));
    step(AParcel_readChar(in, &c));
    step(AParcel_readByte(in, &y));
    step(ndk::AParcel_readString(in, &s));
    bool sawNull = false;
    // The NDK passes length -1 for a null string. Accepting only that makes a non-null string fail
    // the read, and a std::string could not take the null at all.
    step(AParcel_readString(in, &sawNull, [](void* data, int32_t length, char**) {
        *static_cast<bool*>(data) = length == -1;
        return length == -1;
    }));
    step(ndk::AParcel_readVector(in, &ints));
    step(ndk::AParcel_readVector(in, &longs));
    step(ndk::AParcel_readVector(in, &bytes));
    bool nullArray = false;
    step(AParcel_readInt32Array(in, &nullArray, [](void* data, int32_t length, int32_t**) {
        *static_cast<bool*>(data) = length == -1;
        return length == -1;
    }));
    // The scalars above have no initial values, so nothing may be written back unless every read
    // succeeded.
    if (st != STATUS_OK) return st;
    if (!sawNull || !nullArray) return STATUS_BAD_VALUE;

    step(AParcel_writeBool(out, b));
    step(AParcel_writeInt32(out, i32));
    step(AParcel_writeUint32(out, u32));
    step(AParcel_writeInt64(out, i64));
    step(AParcel_writeUint64(out, u64));
    step(AParcel_writeFloat(out, f));
    step(AParcel_writeDouble(out, d));
    step(AParcel_writeChar(out, c));
    step(AParcel_writeByte(out, y));
    step(ndk::AParcel_writeString(out, s));
    step(AParcel_writeString(out, nullptr, -1));
    step(ndk::AParcel_writeVector(out, ints));
    step(ndk::AParcel_writeVector(out, longs));
    step(ndk::AParcel_writeVector(out, bytes));
    step(AParcel_writeInt32Array(out, nullptr, -1));
    return st;
}

binder_status_t readFd(const AParcel* in, AParcel* out) {
    ndk::ScopedFileDescriptor fd;
    binder_status_t st = ndk::AParcel_readRequiredParcelFileDescriptor(in, &fd);
    if (st != STATUS_OK) return st;
    std::vector<int8_t> content(256);
    ssize_t n = ::read(fd.get(), content.data(), content.size());
    // End of file (0) and a failed read (-1) both give an empty array; casting -1 to size_t would
    // ask for a huge one.
    content.resize(n > 0 ? static_cast<size_t>(n) : 0);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return STATUS_NO_MEMORY;
    ndk::ScopedFileDescriptor readEnd(pipeFds[0]);
    ndk::ScopedFileDescriptor writeEnd(pipeFds[1]);
    // The five bytes fit in the pipe's buffer, so this does not wait for a reader. Both local ends
    // close on return, which leaves the reply's duplicate as the way to the data.
    if (::write(writeEnd.get(), "reply", 5) != 5) return STATUS_UNKNOWN_ERROR;
    st = ndk::AParcel_writeVector(out, content);
    if (st == STATUS_OK) st = ndk::AParcel_writeRequiredParcelFileDescriptor(out, readEnd);
    return st;
}

binder_status_t onTransact(AIBinder*, transaction_code_t code, const AParcel* in, AParcel* out) {
    switch (code) {
        case kEcho:
            return echo(in, out);
        case kReadFd:
            return readFd(in, out);
        case kBigReply: {
            int32_t n;
            binder_status_t st = AParcel_readInt32(in, &n);
            if (st != STATUS_OK) return st;
            // Without this check, -1 would turn into SIZE_MAX in the cast below.
            if (n < 0) return STATUS_BAD_VALUE;
            return ndk::AParcel_writeVector(out, std::vector<int8_t>(static_cast<size_t>(n), 0x5a));
        }
        case kEchoInt: {
            int32_t value;
            binder_status_t st = AParcel_readInt32(in, &value);
            return st == STATUS_OK ? AParcel_writeInt32(out, value) : st;
        }
        case kDie:
            // Ends the process at once, without running destructors or exit handlers, so control
            // does not fall into the next case.
            std::_Exit(3);
        case kAwaitByte: {
            ndk::ScopedFileDescriptor fd;
            binder_status_t st = ndk::AParcel_readRequiredParcelFileDescriptor(in, &fd);
            if (st != STATUS_OK) return st;
            char byte = 0;
            // Blocks the serving thread until a byte arrives. If all write ends close first, read
            // gives 0 and the call fails.
            if (::read(fd.get(), &byte, 1) != 1) return STATUS_UNKNOWN_ERROR;
            return AParcel_writeByte(out, static_cast<int8_t>(byte));
        }
        default:
            return STATUS_UNKNOWN_TRANSACTION;
    }
}

bool writeText(int fd, const std::string& text) {
    // A short write counts as failure and is not retried.
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool failRequested(const char** args, uint32_t count) {
    return count > 0 && std::string(args[0]) == "fail";
}

binder_status_t onDump(AIBinder*, int fd, const char** args, uint32_t count) {
    if (failRequested(args, count)) return STATUS_INVALID_OPERATION;
    std::string text = "dump";
    for (uint32_t i = 0; i < count; ++i) text += std::string(" ") + args[i];
    return writeText(fd, text) ? STATUS_OK : STATUS_UNKNOWN_ERROR;
}

binder_status_t onShellCommand(AIBinder*, int, int out, int err, const char** argv, uint32_t argc) {
    if (failRequested(argv, argc)) return STATUS_INVALID_OPERATION;
    std::string text;
    // The blank goes before each argument but the first: {"a", "b"} gives "a b", and no arguments
    // give an empty text.
    for (uint32_t i = 0; i < argc; ++i) text += (i > 0 ? " " : "") + std::string(argv[i]);
    return writeText(out, text) && writeText(err, "err") ? STATUS_OK : STATUS_UNKNOWN_ERROR;
}

AIBinder_Class* defineRawClass() {
    // The creation callback passes the argument of AIBinder_new through as user data, so the
    // destruction callback has nothing to free.
    AIBinder_Class* clazz = AIBinder_Class_define(
            kRawDescriptor, [](void* args) { return args; }, [](void*) {}, onTransact);
    AIBinder_Class_setOnDump(clazz, onDump);
    AIBinder_Class_setHandleShellCommand(clazz, onShellCommand);
    return clazz;
}

}  // namespace

AIBinder_Class* rawClass() {
    // Defined on the first call and then shared, so every caller in a process gets the same class
    // pointer.
    static AIBinder_Class* clazz = defineRawClass();
    return clazz;
}

}  // namespace testbinder
