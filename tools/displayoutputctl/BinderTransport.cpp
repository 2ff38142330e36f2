#include "displayoutputctl/BinderTransport.h"

#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
#include <android/binder_parcel_utils.h>

#include <chrono>
#include <thread>

#include "displayoutputctl/ServiceRegistry.h"

namespace displayoutputctl {

namespace {

// A reply is at most one transaction buffer; no list in it can hold more words than that.
constexpr int32_t kMaxListLength = 1024 * 1024 / sizeof(int32_t);

const AIBinder_Class* clientClass() {
    // The tool never serves calls: the class only lets it prepare transactions with the
    // interface's token.
    static const AIBinder_Class* clazz = AIBinder_Class_define(
            interfaceDescriptor().c_str(), [](void* args) { return args; }, [](void*) {},
            [](AIBinder*, transaction_code_t, const AParcel*, AParcel*) -> binder_status_t {
                return STATUS_UNKNOWN_TRANSACTION;
            });
    return clazz;
}

bool allocateList(void* data, int32_t length, int32_t** buffer) {
    auto* list = static_cast<std::vector<int32_t>*>(data);
    if (length < 0 || length > kMaxListLength) return false;
    list->resize(static_cast<size_t>(length));
    *buffer = list->data();
    return true;
}

binder_status_t readResult(const AParcel* parcel, AidlType type, Reply* reply) {
    switch (type) {
        case AidlType::Void:
            reply->value = std::monostate{};
            return STATUS_OK;
        case AidlType::Int: {
            int32_t value = 0;
            binder_status_t status = AParcel_readInt32(parcel, &value);
            reply->value = value;
            return status;
        }
        case AidlType::Boolean: {
            bool value = false;
            binder_status_t status = AParcel_readBool(parcel, &value);
            reply->value = value;
            return status;
        }
        case AidlType::IntArray: {
            std::vector<int32_t> list;
            binder_status_t status = AParcel_readInt32Array(parcel, &list, allocateList);
            reply->value = std::move(list);
            return status;
        }
        case AidlType::String: {
            std::string text;
            binder_status_t status = ndk::AParcel_readString(parcel, &text);
            reply->value = std::move(text);
            return status;
        }
    }
    return STATUS_BAD_TYPE;
}

}  // namespace

binder_status_t BinderTransport::transact(uint32_t code, const std::vector<Argument>& args,
                                          ndk::ScopedAParcel* reply) {
    AParcel* in = nullptr;
    binder_status_t status = AIBinder_prepareTransaction(mBinder.get(), &in);
    ndk::ScopedAParcel request(in);
    if (status != STATUS_OK) return status;
    for (const Argument& arg : args) {
        status = arg.type == AidlType::Boolean ? AParcel_writeBool(request.get(), arg.value != 0)
                                               : AParcel_writeInt32(request.get(), arg.value);
        if (status != STATUS_OK) return status;
    }
    AParcel* sent = request.release();
    AParcel* out = nullptr;
    status = AIBinder_transact(mBinder.get(), code, &sent, &out, 0);
    reply->set(out);
    return status;
}

Reply BinderTransport::call(uint32_t code, const std::vector<Argument>& args, AidlType result) {
    Reply reply;
    ndk::ScopedAParcel out;
    reply.transportStatus = transact(code, args, &out);
    if (reply.transportStatus != STATUS_OK) return reply;
    AStatus* header = nullptr;
    reply.transportStatus = AParcel_readStatusHeader(out.get(), &header);
    ndk::ScopedAStatus status(header);
    if (reply.transportStatus != STATUS_OK) return reply;
    if (!status.isOk()) {
        reply.exception = status.getExceptionCode();
        reply.errorCode = reply.exception == EX_SERVICE_SPECIFIC ? status.getServiceSpecificError()
                                                                 : status.getStatus();
        reply.message = status.getMessage();
        return reply;
    }
    reply.transportStatus = readResult(out.get(), result, &reply);
    return reply;
}

Reply BinderTransport::callRaw(uint32_t code, const std::vector<Argument>& args) {
    Reply reply;
    ndk::ScopedAParcel out;
    reply.transportStatus = transact(code, args, &out);
    if (reply.transportStatus != STATUS_OK) return reply;
    int32_t word = 0;
    while (reply.words.size() < static_cast<size_t>(kMaxListLength) &&
           AParcel_readInt32(out.get(), &word) == STATUS_OK) {
        reply.words.push_back(word);
    }
    return reply;
}

std::string serviceNotFound(const std::string& name, int waitMs, const ServiceRegistry& registry) {
    std::string text =
            "service " + name + " is not running (waited " + std::to_string(waitMs) + " ms for it";
    if (!registry.directory) return text + ")";
    const std::string where = registry.configured ? "HOST_SERVICE_DIR=" + registry.path
                                                  : "the default registry " + registry.path;
    text += registry.exists ? " in " + where + ")" : "): " + where + " does not exist";
    if (!registry.configured) {
        text += "; HOST_SERVICE_DIR is unset: `source` the env file that scripts/run writes, or "
                "export what it prints";
    } else if (!registry.exists) {
        text += "; is scripts/run running, and does this shell have the exports of its current "
                "run?";
    }
    return text;
}

std::unique_ptr<Transport> connectToService(int waitMs, std::string* error) {
    const std::string& name = instanceName();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // A host registry is looked into only once it exists: the lookup would create it.
    ServiceRegistry registry = serviceRegistry();
    ndk::SpAIBinder binder;
    for (;;) {
        if (registry.exists) binder.set(AServiceManager_checkService(name.c_str()));
        if (binder.get() != nullptr || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!registry.exists) registry = serviceRegistry();
    }
    if (binder.get() == nullptr) {
        *error = serviceNotFound(name, waitMs, registry);
        return nullptr;
    }
    if (!AIBinder_associateClass(binder.get(), clientClass())) {
        *error = "the binder registered as " + name + " is not an " + interfaceDescriptor();
        return nullptr;
    }
    return std::make_unique<BinderTransport>(std::move(binder));
}

}  // namespace displayoutputctl
