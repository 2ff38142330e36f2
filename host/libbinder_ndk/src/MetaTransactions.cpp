/*
 * Packs dump requests and serves dump and shell command requests on a local binder. A request
 * holds its descriptors first, then an argument count and the strings, and the reader must follow
 * that same order because the data carries no tags. Serving reads the whole argument list before
 * it looks up the class's handler, so a handler does not see a half-read request. The descriptors
 * and texts belong to the serving function and last until the handler returns.
 */
#include "MetaTransactions.h"

#include <android/binder_parcel_utils.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Binder.h"
#include "Parcel.h"

namespace {

// The arguments as the handlers take them: strings that own the text, and pointers into them.
struct Arguments {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

binder_status_t readArguments(const AParcel* parcel, Arguments* args) {
    int32_t count = 0;
    binder_status_t status = AParcel_readInt32(parcel, &count);
    if (status != STATUS_OK) return status;
    // Each string takes at least one int32, so the count is checked before anything is reserved.
    if (count < 0 || static_cast<size_t>(count) > parcel->left() / sizeof(int32_t)) {
        return STATUS_BAD_VALUE;
    }
    args->texts.resize(static_cast<size_t>(count));
    for (std::string& text : args->texts) {
        status = ndk::AParcel_readString(parcel, &text);
        if (status != STATUS_OK) return STATUS_BAD_VALUE;
    }
    // Taken only once the texts are in place, since filling a string can move its characters.
    for (const std::string& text : args->texts) args->pointers.push_back(text.c_str());
    return STATUS_OK;
}

binder_status_t readDescriptor(const AParcel* parcel, ndk::ScopedFileDescriptor* fd) {
    int raw = -1;
    // A null descriptor reads successfully as -1, so it needs a check of its own.
    if (AParcel_readParcelFileDescriptor(parcel, &raw) != STATUS_OK || raw < 0) {
        return STATUS_BAD_VALUE;
    }
    fd->set(raw);
    return STATUS_OK;
}

}  // namespace

binder_status_t writeDumpRequest(AParcel* parcel, int fd, const char** args, uint32_t numArgs) {
    if (numArgs > 0 && args == nullptr) return STATUS_UNEXPECTED_NULL;
    if (numArgs > static_cast<uint32_t>(INT32_MAX)) return STATUS_BAD_VALUE;
    binder_status_t status = AParcel_writeParcelFileDescriptor(parcel, fd);
    if (status == STATUS_OK) status = AParcel_writeInt32(parcel, static_cast<int32_t>(numArgs));
    for (uint32_t i = 0; status == STATUS_OK && i < numArgs; ++i) {
        // What was written so far stays in the parcel, so after a failure the request is to be
        // dropped, not sent.
        if (args[i] == nullptr) return STATUS_UNEXPECTED_NULL;
        status = ndk::AParcel_writeString(parcel, std::string(args[i]));
    }
    return status;
}

binder_status_t serveDump(LocalBinder* binder, const AParcel* request) {
    ndk::ScopedFileDescriptor fd;
    Arguments args;
    binder_status_t status = readDescriptor(request, &fd);
    if (status == STATUS_OK) status = readArguments(request, &args);
    if (status != STATUS_OK) return status;
    const AIBinder_onDump onDump = binder->clazz.load()->onDump;
    // A class without a handler still answers success, but only for a request that could be read.
    if (onDump == nullptr) return STATUS_OK;
    return onDump(binder, fd.get(), args.pointers.data(),
                  static_cast<uint32_t>(args.pointers.size()));
}

binder_status_t serveShellCommand(LocalBinder* binder, const AParcel* request) {
    ndk::ScopedFileDescriptor in, out, err;
    Arguments args;
    binder_status_t status = readDescriptor(request, &in);
    if (status == STATUS_OK) status = readDescriptor(request, &out);
    if (status == STATUS_OK) status = readDescriptor(request, &err);
    if (status == STATUS_OK) status = readArguments(request, &args);
    if (status != STATUS_OK) return status;
    // The shell callback and the result receiver: null on the host, and not needed to serve.
    AIBinder* ignored = nullptr;
    // The results are not looked at, so a request that ends before these two binders is served as
    // well.
    AParcel_readStrongBinder(request, &ignored);
    AParcel_readStrongBinder(request, &ignored);

    const uid_t caller = AIBinder_getCallingUid();
    // Root is uid 0. The check comes before the handler lookup, so other callers are refused even
    // where the class has no handler.
    if (caller != 0 && caller != getuid()) return STATUS_PERMISSION_DENIED;
    const AIBinder_handleShellCommand handler = binder->clazz.load()->handleShellCommand;
    if (handler == nullptr) return STATUS_OK;
    return handler(binder, in.get(), out.get(), err.get(), args.pointers.data(),
                   static_cast<uint32_t>(args.pointers.size()));
}
