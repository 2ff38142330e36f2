#include "displayoutputctl/BinderTransport.h"

#include <android/binder_ibinder.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
#include <android/binder_parcel_utils.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "displayoutputctl/ServiceRegistry.h"

namespace displayoutputctl {

namespace {

// A reply is at most one transaction buffer; no list in it can hold more words than that.
constexpr int32_t kMaxListLength = 1024 * 1024 / sizeof(int32_t);

// Built once, on first use, and kept for the life of the process. The three callbacks exist
// because the definition requires them; an incoming transaction would be answered as unknown.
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

// Runs work on a thread of its own and waits at most timeoutMs for its result; nullopt when it
// did not finish in time. Binder has no timeout of its own, so this is how the tool stops waiting
// for a service that does not answer: work owns everything it touches, and the thread may go on
// blocking while the tool carries on or exits.
template <typename Work>
auto runBounded(int timeoutMs, Work work) -> std::optional<decltype(work())> {
    using Result = decltype(work());
    // Shared by both threads through a shared_ptr, so whichever finishes last frees it. After a
    // timeout that is the worker, and its late result is destroyed with it.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result> result;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, work = std::move(work)]() mutable {
        // Runs before the lock is taken; holding the mutex here would keep the waiting side from
        // returning at its timeout.
        Result result = work();
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    // The predicate covers a result stored before the wait began as well as a spurious wake-up.
    outcome->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return outcome->result.has_value(); });
    // Moved out while the lock is still held, since a late worker may be about to store its
    // result. If the wait timed out, this is nullopt.
    return std::move(outcome->result);
}

struct Answer {
    binder_status_t status = STATUS_OK;
    ndk::ScopedAParcel reply;
};

// Allocator callback for AParcel_readInt32Array, where data is the vector given to that call. The
// length comes from the reply, so it is checked before anything is allocated. A null array arrives
// as length -1 and is refused, while an empty one is accepted.
bool allocateList(void* data, int32_t length, int32_t** buffer) {
    auto* list = static_cast<std::vector<int32_t>*>(data);
    if (length < 0 || length > kMaxListLength) return false;
    list->resize(static_cast<size_t>(length));
    *buffer = list->data();
    return true;
}

// Reads the value that follows the status header. The value is stored even when the read failed,
// so it means something only when the returned status is STATUS_OK.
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
    std::optional<Answer> answer =
            runBounded(mTimeoutMs, [binder = mBinder, code, sent = std::move(request)]() mutable {
                // AIBinder_transact deletes the request itself, so ownership leaves the scoped
                // parcel first. Through getR(): Android 12's scoped parcels have no release().
                AParcel* in = std::exchange(*sent.getR(), nullptr);
                AParcel* out = nullptr;
                Answer result;
                result.status = AIBinder_transact(binder.get(), code, &in, &out, 0);
                result.reply.set(out);
                return result;
            });
    if (!answer) return STATUS_TIMED_OUT;
    *reply = std::move(answer->reply);
    return answer->status;
}

// Fails on two levels: transportStatus tells whether a well-formed reply came back, and exception
// tells whether the service refused the call. A refused call has transportStatus STATUS_OK with
// exception set and no value read.
Reply BinderTransport::call(uint32_t code, const std::vector<Argument>& args, AidlType result) {
    Reply reply;
    ndk::ScopedAParcel out;
    reply.transportStatus = transact(code, args, &out);
    if (reply.transportStatus != STATUS_OK) return reply;
    AStatus* header = nullptr;
    // The status header comes first in the parcel, so it must be read before the result.
    reply.transportStatus = AParcel_readStatusHeader(out.get(), &header);
    ndk::ScopedAStatus status(header);
    if (reply.transportStatus != STATUS_OK) return reply;
    if (!status.isOk()) {
        reply.exception = status.getExceptionCode();
        // A service-specific exception carries the service's own code; for other exceptions the
        // binder status is kept.
        reply.errorCode = reply.exception == EX_SERVICE_SPECIFIC ? status.getServiceSpecificError()
                                                                 : status.getStatus();
        reply.message = status.getMessage();
        return reply;
    }
    reply.transportStatus = readResult(out.get(), result, &reply);
    return reply;
}

// Does not interpret the reply: an AIDL status header shows up as the leading words, so a void
// call that succeeded gives a single 0. An empty reply gives no words and still counts as success.
Reply BinderTransport::callRaw(uint32_t code, const std::vector<Argument>& args) {
    Reply reply;
    ndk::ScopedAParcel out;
    reply.transportStatus = transact(code, args, &out);
    if (reply.transportStatus != STATUS_OK) return reply;
    int32_t word = 0;
    // Reading past the end fails and ends the loop; the length limit bounds it as well.
    while (reply.words.size() < static_cast<size_t>(kMaxListLength) &&
           AParcel_readInt32(out.get(), &word) == STATUS_OK) {
        reply.words.push_back(word);
    }
    return reply;
}

// The text opens a parenthesis that each path closes at a different place: right after the wait,
// after the registry's location, or before the note that the registry does not exist. Hints about
// the environment follow only for a directory registry.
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

std::unique_ptr<Transport> connectToService(int waitMs, int timeoutMs, std::string* error) {
    const std::string& name = instanceName();
    const std::string silent =
            "service " + name + " did not answer within " + std::to_string(timeoutMs) + " ms";
    struct Lookup {
        ndk::SpAIBinder binder;
        int error = 0;
        ServiceRegistry registry;
    };
    // Looking it up connects to it, and asking what it is makes a call: either may hang.
    std::optional<Lookup> found = runBounded(waitMs + timeoutMs, [name, waitMs] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        Lookup lookup;
        // A host registry is looked into only once it exists: the lookup would create it.
        lookup.registry = serviceRegistry();
        for (;;) {
            errno = 0;
            if (lookup.registry.exists) {
                lookup.binder.set(AServiceManager_checkService(name.c_str()));
            }
            lookup.error = errno;
            if (lookup.binder.get() != nullptr || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!lookup.registry.exists) lookup.registry = serviceRegistry();
        }
        return lookup;
    });
    if (!found) {
        *error = silent;
        return nullptr;
    }
    // A service that is there but may not be reached is not "not running".
    if (found->binder.get() == nullptr && (found->error == EACCES || found->error == EPERM)) {
        *error = "service " + name + " cannot be reached: " +
                 (found->error == EPERM ? "it is served by another user" : "permission denied");
        return nullptr;
    }
    if (found->binder.get() == nullptr) {
        *error = serviceNotFound(name, waitMs, found->registry);
        return nullptr;
    }
    std::optional<bool> ours = runBounded(timeoutMs, [binder = found->binder] {
        return AIBinder_associateClass(binder.get(), clientClass());
    });
    if (!ours) {
        *error = silent;
        return nullptr;
    }
    if (!*ours) {
        // A server with no room for another connection answers every call so, this check too.
        std::optional<binder_status_t> ping = runBounded(
                timeoutMs, [binder = found->binder] { return AIBinder_ping(binder.get()); });
        if (ping && *ping == STATUS_WOULD_BLOCK) {
            *error = "service " + name +
                     " is full: it holds as many connections as it takes; try again later";
        } else {
            *error = "the binder registered as " + name + " is not an " + interfaceDescriptor();
        }
        return nullptr;
    }
    return std::make_unique<BinderTransport>(std::move(found->binder), timeoutMs);
}

}  // namespace displayoutputctl
