/*
 * Implements the binder C API for objects of this process and for proxies that reach a peer
 * through hostipc::Client. A call starts with a parcel that carries the class's descriptor as
 * token, so a proxy needs a class associated first. transactAny then moves the parcel into a
 * message and either serves it on the calling thread or sends it; serveTransaction is the
 * receiving end, which checks code and token before the class's handler runs. Lifetime rests on
 * the strong count together with the WeakState shared by weak references, and a peer's death is
 * reported from the call that runs into it.
 */
#include "Binder.h"

#include <android/binder_parcel_utils.h>
#include <unistd.h>

#include <deque>

#include "MetaTransactions.h"
#include "Parcel.h"
#include "hostipc/Server.h"

// The strong count starts at 1, which is the creator's reference. The weak state is already built
// by its member initializer when the body stores the pointer.
AIBinder::AIBinder(const AIBinder_Class* c) : clazz(c) {
    weak->binder = this;
}
AIBinder::~AIBinder() = default;

LocalBinder::LocalBinder(const AIBinder_Class* c, void* args) : AIBinder(c) {
    if (c->onCreate != nullptr) userData = c->onCreate(args);
}

// The class cannot be null here: AIBinder_new refuses a null one, and association does not replace
// a class once set.
LocalBinder::~LocalBinder() {
    const AIBinder_Class* c = clazz.load();
    if (c->onDestroy != nullptr) c->onDestroy(userData);
}

// Raises the count only from a positive value: 2 becomes 3 and the binder is returned, while 0
// means its destruction has begun and gives null. AIBinder_decStrong clears the pointer under this
// same mutex before it deletes, so the binder cannot be freed while it is examined here.
AIBinder* promoteWeak(WeakState& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    AIBinder* binder = state.binder;
    if (binder == nullptr) return nullptr;
    int32_t count = binder->strong.load();
    while (count > 0 && !binder->strong.compare_exchange_weak(count, count + 1)) {
    }
    return count > 0 ? binder : nullptr;
}

// A proxy starts without a class; AIBinder_associateClass sets it after asking the peer for its
// descriptor.
RemoteBinder::RemoteBinder(std::shared_ptr<hostipc::Client> c)
    : AIBinder(nullptr), client(std::move(c)) {}

void RemoteBinder::reportDeath() {
    std::vector<Link> fired;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (dead) return;
        dead = true;
        // The links are taken out under the lock but run after it is released, so a callback may
        // link or unlink on this binder without deadlocking on the mutex.
        fired.swap(links);
    }
    for (const Link& link : fired) {
        // The link shares ownership of the recipient's state, so the flag can still be read after
        // the recipient itself was deleted.
        if (!link.recipient->deleted.load()) link.recipient->onDied(link.cookie);
    }
}

namespace {

bool isUserCode(transaction_code_t code) {
    return code >= FIRST_CALL_TRANSACTION && code <= LAST_CALL_TRANSACTION;
}

// Classes are never freed, as on the platform: binders of a pool thread may still use theirs
// while the statics of an exiting process are torn down.
struct ClassRegistry {
    std::mutex mutex;
    // A deque, because emplace_back leaves existing elements where they are; the class pointers
    // handed out would dangle if a vector grew.
    std::deque<AIBinder_Class> classes;
};
ClassRegistry& classRegistry() {
    static ClassRegistry* registry = new ClassRegistry();
    return *registry;
}

// Gets the peer's descriptor from the cache or by a call. The lock is not held during the call,
// because transactAny may run reportDeath, which takes the same mutex. Two threads may therefore
// both ask, and each stores its answer. An empty descriptor counts as not yet known and is asked
// for again.
binder_status_t remoteDescriptor(RemoteBinder* binder, std::string* descriptor) {
    {
        std::lock_guard<std::mutex> lock(binder->mutex);
        if (!binder->descriptor.empty()) {
            *descriptor = binder->descriptor;
            return STATUS_OK;
        }
    }
    AParcel* reply = nullptr;
    binder_status_t status = transactAny(binder, kInterfaceTransaction, AParcel_create(), &reply, 0);
    if (status != STATUS_OK) return status;
    ndk::ScopedAParcel owned(reply);
    std::string read;
    status = ndk::AParcel_readString(reply, &read);
    if (status != STATUS_OK) return status;
    std::lock_guard<std::mutex> lock(binder->mutex);
    binder->descriptor = read;
    *descriptor = read;
    return STATUS_OK;
}

}  // namespace

binder_status_t serveTransaction(LocalBinder* binder, const hostipc::Message& request,
                                 AParcel* reply) {
    const AIBinder_Class* clazz = binder->clazz.load();
    if (request.code == kPingTransaction) return STATUS_OK;
    if (request.code == kInterfaceTransaction) {
        return ndk::AParcel_writeString(reply, clazz->descriptor);
    }
    AParcel in;
    // The parcel reads the request in place, so the request has to outlive it.
    in.borrowed = &request;
    // These two come before the range and token checks: their codes lie outside the user range and
    // their requests carry no token.
    if (request.code == kDumpTransaction) return serveDump(binder, &in);
    if (request.code == kShellCommandTransaction) return serveShellCommand(binder, &in);
    if (!isUserCode(request.code)) return STATUS_UNKNOWN_TRANSACTION;

    // A parcel without the right interface token is meant for some other object.
    if (!in.readMatches(clazz->descriptor)) return STATUS_BAD_TYPE;
    return clazz->onTransact(binder, request.code, &in, reply);
}

// Takes ownership of in, which must not be null, and releases it on success and failure alike. On
// failure *out is left as it was, which is why callers here start it at null and can delete it
// either way.
binder_status_t transactAny(AIBinder* binder, transaction_code_t code, AParcel* in, AParcel** out,
                            binder_flags_t flags) {
    ParcelPtr request(in);
    hostipc::Message message;
    message.code = code;
    message.flags = flags;
    message.data.swap(request->data);
    message.fds = std::move(request->fds);
    ParcelPtr reply(takeParcel());

    if (!binder->isRemote()) {
        // Same process: served right here, on the calling thread, as binder does.
        binder_status_t status =
                serveTransaction(static_cast<LocalBinder*>(binder), message, reply.get());
        // Hands the buffer back to the request parcel, so that its capacity can be reused.
        request->data.swap(message.data);
        if (status != STATUS_OK) return status;
        *out = reply.release();
        return STATUS_OK;
    }

    auto* remote = static_cast<RemoteBinder*>(binder);
    // The reply is received into the room of a kept parcel, and the request's room goes back
    // to its parcel to be kept in turn.
    hostipc::Message answer;
    answer.data.swap(reply->data);
    binder_status_t status = remote->client->transact(message, &answer);
    request->data.swap(message.data);
    // The recipients run on this thread, before the failed call returns, and with no lock of the
    // binder held here.
    if (status == STATUS_DEAD_OBJECT) remote->reportDeath();
    if (status != STATUS_OK) return status;
    // The transport worked but the peer answered with an error. A STATUS_DEAD_OBJECT that arrives
    // this way is the peer's own answer and does not fire its death recipients.
    if (answer.status != STATUS_OK) return answer.status;
    reply->data.swap(answer.data);
    reply->fds = std::move(answer.fds);
    *out = reply.release();
    return STATUS_OK;
}

// onCreate and onDestroy may be null, onTransact may not. Defining one descriptor twice gives two
// distinct classes, which matters to AIBinder_associateClass.
AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor,
                                      AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy,
                                      AIBinder_Class_onTransact onTransact) {
    if (interfaceDescriptor == nullptr || onTransact == nullptr) return nullptr;
    ClassRegistry& registry = classRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    AIBinder_Class& clazz = registry.classes.emplace_back();
    clazz.descriptor = interfaceDescriptor;
    clazz.onCreate = onCreate;
    clazz.onDestroy = onDestroy;
    clazz.onTransact = onTransact;
    return &clazz;
}

// A plain store without a lock, so handlers belong on the class before its binders are in use.
void AIBinder_Class_setOnDump(AIBinder_Class* clazz, AIBinder_onDump onDump) {
    if (clazz != nullptr) clazz->onDump = onDump;
}

void AIBinder_Class_setHandleShellCommand(AIBinder_Class* clazz,
                                          AIBinder_handleShellCommand handleShellCommand) {
    if (clazz != nullptr) clazz->handleShellCommand = handleShellCommand;
}

AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args) {
    if (clazz == nullptr) return nullptr;
    return std::make_unique<LocalBinder>(clazz, args).release();
}

bool AIBinder_isRemote(const AIBinder* binder) {
    return binder != nullptr && binder->isRemote();
}

bool AIBinder_isAlive(const AIBinder* binder) {
    if (binder == nullptr) return false;
    if (!binder->isRemote()) return true;
    return static_cast<const RemoteBinder*>(binder)->client->isAlive();
}

binder_status_t AIBinder_ping(AIBinder* binder) {
    if (binder == nullptr) return STATUS_UNEXPECTED_NULL;
    AParcel* reply = nullptr;
    binder_status_t status = transactAny(binder, kPingTransaction, AParcel_create(), &reply, 0);
    // On failure the reply is still null, which AParcel_delete accepts.
    AParcel_delete(reply);
    return status;
}

void AIBinder_incStrong(AIBinder* binder) {
    // Relaxed is enough, since the caller already holds a reference that keeps the binder alive.
    if (binder != nullptr) binder->strong.fetch_add(1, std::memory_order_relaxed);
}

void AIBinder_decStrong(AIBinder* binder) {
    if (binder == nullptr) return;
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The acquire
    // and release order makes what other threads did to the binder visible before it is destroyed.
    if (binder->strong.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    {
        // Weak promotion checks the count under this lock, so none can revive it now.
        std::lock_guard<std::mutex> lock(binder->weak->mutex);
        binder->weak->binder = nullptr;
    }
    // Destroyed after the lock is released: the binder may be the last owner of the weak state,
    // and with it of the mutex just held.
    std::unique_ptr<AIBinder> owned(binder);
}

int32_t AIBinder_debugGetRefCount(AIBinder* binder) {
    return binder ? binder->strong.load(std::memory_order_relaxed) : -1;
}

bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz) {
    if (binder == nullptr || clazz == nullptr) return false;
    const AIBinder_Class* current = binder->clazz.load();
    if (current != nullptr) {
        // A local binder must have been made with this very class object. For a proxy an equal
        // descriptor is enough, as the same interface may have been defined more than once.
        return current == clazz || (binder->isRemote() && current->descriptor == clazz->descriptor);
    }
    if (!binder->isRemote()) return false;
    std::string descriptor;
    if (remoteDescriptor(static_cast<RemoteBinder*>(binder), &descriptor) != STATUS_OK ||
        descriptor != clazz->descriptor) {
        return false;
    }
    // Another thread may have set a class since the load above. The loser of that race finds the
    // winner's class in expected and succeeds if the descriptors agree; the first class stays.
    const AIBinder_Class* expected = nullptr;
    if (binder->clazz.compare_exchange_strong(expected, clazz)) return true;
    return expected->descriptor == clazz->descriptor;
}

const AIBinder_Class* AIBinder_getClass(AIBinder* binder) {
    return binder ? binder->clazz.load() : nullptr;
}

void* AIBinder_getUserData(AIBinder* binder) {
    if (binder == nullptr || binder->isRemote()) return nullptr;
    return static_cast<LocalBinder*>(binder)->userData;
}

binder_status_t AIBinder_prepareTransaction(AIBinder* binder, AParcel** in) {
    if (binder == nullptr || in == nullptr) return STATUS_UNEXPECTED_NULL;
    *in = nullptr;
    const AIBinder_Class* clazz = binder->clazz.load();
    // Without a class there is no descriptor to write as token. A proxy gets here when
    // AIBinder_associateClass has not succeeded on it.
    if (clazz == nullptr) return STATUS_INVALID_OPERATION;
    ParcelPtr parcel(takeParcel());
    binder_status_t status = ndk::AParcel_writeString(parcel.get(), clazz->descriptor);
    if (status != STATUS_OK) return status;
    *in = parcel.release();
    return STATUS_OK;
}

binder_status_t AIBinder_transact(AIBinder* binder, transaction_code_t code, AParcel** in,
                                  AParcel** out, binder_flags_t flags) {
    if (in == nullptr) return STATUS_UNEXPECTED_NULL;
    // The parcel is taken over and the caller's pointer cleared before the other checks, so it is
    // consumed even when the call is refused.
    ParcelPtr request(*in);
    *in = nullptr;
    if (binder == nullptr || out == nullptr || request == nullptr) return STATUS_UNEXPECTED_NULL;
    *out = nullptr;
    if ((flags & ~static_cast<binder_flags_t>(FLAG_ONEWAY)) != 0) return STATUS_BAD_VALUE;
    // Keeps the meta transactions out of reach of this entry point; ping, dump and the descriptor
    // query call transactAny directly.
    if (!isUserCode(code)) return STATUS_UNKNOWN_TRANSACTION;
    return transactAny(binder, code, request.release(), out, flags);
}

binder_status_t AIBinder_dump(AIBinder* binder, int fd, const char** args, uint32_t numArgs) {
    if (binder == nullptr) return STATUS_UNEXPECTED_NULL;
    if (!binder->isRemote()) {
        // Here: the class's handler itself, with the caller's descriptor.
        const AIBinder_onDump onDump = binder->clazz.load()->onDump;
        return onDump ? onDump(binder, fd, args, numArgs) : STATUS_OK;
    }
    ParcelPtr request(takeParcel());
    binder_status_t status = writeDumpRequest(request.get(), fd, args, numArgs);
    if (status != STATUS_OK) return status;
    AParcel* reply = nullptr;
    status = transactAny(binder, kDumpTransaction, request.release(), &reply, 0);
    AParcel_delete(reply);
    return status;
}

uid_t AIBinder_getCallingUid() {
    const hostipc::CallContext* call = hostipc::Server::currentCall();
    return call ? call->uid : getuid();
}

pid_t AIBinder_getCallingPid() {
    const hostipc::CallContext* call = hostipc::Server::currentCall();
    return call ? call->pid : getpid();
}

// Holds the shared state and not a strong reference, so it does not keep the binder alive and may
// outlive it.
struct AIBinder_Weak {
    std::shared_ptr<WeakState> state;
};

AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    return std::make_unique<AIBinder_Weak>(AIBinder_Weak{binder->weak}).release();
}

void AIBinder_Weak_delete(AIBinder_Weak* weakBinder) {
    std::unique_ptr<AIBinder_Weak> owned(weakBinder);
}

// A non-null result carries a reference of its own, to be dropped with AIBinder_decStrong.
AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder) {
    return weakBinder ? promoteWeak(*weakBinder->state) : nullptr;
}

AIBinder_DeathRecipient* AIBinder_DeathRecipient_new(AIBinder_DeathRecipient_onBinderDied onDied) {
    if (onDied == nullptr) return nullptr;
    auto recipient = std::make_unique<AIBinder_DeathRecipient>();
    recipient->state = std::make_shared<AIBinder_DeathRecipient::State>();
    recipient->state->onDied = onDied;
    return recipient.release();
}

void AIBinder_DeathRecipient_delete(AIBinder_DeathRecipient* recipient) {
    std::unique_ptr<AIBinder_DeathRecipient> owned(recipient);
    // Links may still share the state, so it is marked here and freed with its last holder.
    // reportDeath skips a marked recipient.
    if (owned) owned->state->deleted.store(true);
}

binder_status_t AIBinder_linkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                     void* cookie) {
    if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
    if (!binder->isRemote()) return STATUS_INVALID_OPERATION;
    auto* remote = static_cast<RemoteBinder*>(binder);
    std::lock_guard<std::mutex> lock(remote->mutex);
    // Tested under the lock that reportDeath takes: either the link is in the list before the
    // death is reported, or dead is seen here and the link refused.
    if (remote->dead || !remote->client->isAlive()) return STATUS_DEAD_OBJECT;
    remote->links.push_back({recipient->state, cookie});
    return STATUS_OK;
}

binder_status_t AIBinder_unlinkToDeath(AIBinder* binder, AIBinder_DeathRecipient* recipient,
                                       void* cookie) {
    if (binder == nullptr || recipient == nullptr) return STATUS_UNEXPECTED_NULL;
    if (!binder->isRemote()) return STATUS_INVALID_OPERATION;
    auto* remote = static_cast<RemoteBinder*>(binder);
    std::lock_guard<std::mutex> lock(remote->mutex);
    for (auto it = remote->links.begin(); it != remote->links.end(); ++it) {
        // Recipient and cookie must both match, and one link goes per call, so a pair linked twice
        // has to be unlinked twice.
        if (it->recipient == recipient->state && it->cookie == cookie) {
            remote->links.erase(it);
            return STATUS_OK;
        }
    }
    return STATUS_NAME_NOT_FOUND;
}
