#include "hostipc/Server.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "RegistryDir.h"
#include "RegistryLock.h"
#include "UnixSocket.h"
#include "hostipc/Registry.h"
#include "hostipc/Status.h"
#include "hostipc/Wire.h"

namespace hostipc {
namespace {

// How long a reply may wait for room in a client's socket. A client waiting for its reply
// always has room, so only one that does not read its replies ever hits this; it is dropped.
constexpr int kReplySendTimeoutMs = 20;
constexpr int kListenBacklog = 128;
// Connections taken per listener wake-up, so that one busy listener cannot hog a thread.
constexpr int kAcceptBurst = 16;

thread_local const CallContext* tCurrentCall = nullptr;

struct Instance;

// What an epoll event points at. Armed one-shot, so exactly one thread handles an entry at a
// time and no other thread can see it while it is being closed.
struct Entry {
    enum class Kind { kWake, kListener, kConnection };
    Kind kind;
    UniqueFd fd;
    Instance* instance = nullptr;
    CallContext context;
};

struct Instance {
    std::string name;
    std::string path;
    Handler handler;
    dev_t device = 0;
    ino_t inode = 0;
    Entry listener;
};

class EpollServer : public Server {
  public:
    EpollServer() {
        mEpoll.reset(epoll_create1(EPOLL_CLOEXEC));
        mWake.kind = Entry::Kind::kWake;
        mWake.fd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (mEpoll.ok() && mWake.fd.ok()) {
            // Level-triggered, so that every joined thread sees the shutdown.
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.ptr = &mWake;
            epoll_ctl(mEpoll.get(), EPOLL_CTL_ADD, mWake.fd.get(), &ev);
        }
    }

    ~EpollServer() override {
        shutdown();
        for (Instance& instance : mInstances) unlinkIfOurs(instance);
    }

    int32_t addInstance(const std::string& name, Handler handler) override {
        if (!mEpoll.ok() || !mWake.fd.ok()) return kStatusUnknownError;
        RegistryDir dir;
        if (!openRegistryDir(&dir)) {
            std::fprintf(stderr, "hostipc: no usable service directory for '%s'\n", name.c_str());
            return kStatusUnknownError;
        }
        // Locked, bound, tested and replaced through the directory's descriptor, never its path.
        const std::string file = socketName(name);
        std::string path = dir.path + "/" + file;
        const UnixAddress address(dir.fd.get(), file);
        if (!address.ok()) {
            std::fprintf(stderr, "hostipc: cannot address the socket of '%s' at %s\n", name.c_str(),
                         path.c_str());
            return kStatusBadValue;
        }

        std::lock_guard<std::mutex> lock(mMutex);
        // Keyed by path: the same name in another registry directory is another instance.
        for (const Instance& instance : mInstances) {
            if (instance.path == path) return kStatusAlreadyExists;
        }

        RegistryLock registryLock(dir.fd.get(), dir.path);
        if (!registryLock.held()) {
            std::fprintf(stderr, "hostipc: cannot register '%s': %s\n", name.c_str(),
                         registryLock.error().c_str());
            return kStatusUnknownError;
        }
        UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // bind() gives the file the socket's own mode (less the umask): private from its first
        // instant, with no chmod through a path that could have been swapped for a symlink.
        if (!fd.ok() || ::fchmod(fd.get(), 0600) != 0) return kStatusUnknownError;
        auto bindIt = [&] { return ::bind(fd.get(), address.get(), address.size()) == 0; };
        if (!bindIt()) {
            if (errno != EADDRINUSE) return kStatusUnknownError;
            // Someone answers: the name is taken. Nobody does: a dead process left it behind.
            if (connectTo(address).ok()) return kStatusAlreadyExists;
            if (::unlinkat(dir.fd.get(), file.c_str(), 0) != 0 && errno != ENOENT) {
                return kStatusUnknownError;
            }
            if (!bindIt()) return kStatusUnknownError;
        }
        if (::listen(fd.get(), kListenBacklog) != 0) {
            ::unlinkat(dir.fd.get(), file.c_str(), 0);
            return kStatusUnknownError;
        }

        Instance& instance = mInstances.emplace_back();
        instance.name = name;
        instance.path = path;
        instance.handler = std::move(handler);
        struct stat st;
        if (::fstatat(dir.fd.get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            instance.device = st.st_dev;
            instance.inode = st.st_ino;
        }
        instance.listener.kind = Entry::Kind::kListener;
        instance.listener.fd = std::move(fd);
        instance.listener.instance = &instance;
        if (!arm(&instance.listener, EPOLL_CTL_ADD)) {
            unlinkIfOurs(instance);
            mInstances.pop_back();
            return kStatusUnknownError;
        }
        return kStatusOk;
    }

    void join() override {
        while (!mShutdown.load(std::memory_order_acquire)) {
            epoll_event ev;
            int n = epoll_wait(mEpoll.get(), &ev, 1, -1);
            if (n < 0 && errno != EINTR) return;
            if (n <= 0) continue;
            Entry* entry = static_cast<Entry*>(ev.data.ptr);
            switch (entry->kind) {
                case Entry::Kind::kWake:
                    break;
                case Entry::Kind::kListener:
                    acceptConnections(entry);
                    break;
                case Entry::Kind::kConnection:
                    serveOne(entry);
                    break;
            }
        }
    }

    void shutdown() override {
        mShutdown.store(true, std::memory_order_release);
        if (mWake.fd.ok()) {
            uint64_t one = 1;
            ssize_t ignored = ::write(mWake.fd.get(), &one, sizeof(one));
            (void)ignored;
        }
    }

  private:
    bool arm(Entry* entry, int op) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLONESHOT;
        ev.data.ptr = entry;
        return epoll_ctl(mEpoll.get(), op, entry->fd.get(), &ev) == 0;
    }

    void acceptConnections(Entry* listener) {
        for (int i = 0; i < kAcceptBurst; ++i) {
            UniqueFd fd(
                    ::accept4(listener->fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd.ok()) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            auto connection = std::make_unique<Entry>();
            connection->kind = Entry::Kind::kConnection;
            connection->instance = listener->instance;
            if (!peerCredentials(fd.get(), &connection->context.pid, &connection->context.uid)) {
                continue;
            }
            connection->fd = std::move(fd);
            Entry* raw = connection.get();
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mConnections.emplace(raw, std::move(connection));
            }
            if (!arm(raw, EPOLL_CTL_ADD)) drop(raw);
        }
        arm(listener, EPOLL_CTL_MOD);
    }

    void serveOne(Entry* connection) {
        Message request;
        int32_t status = wire::receive(connection->fd.get(), &request);
        if (status == kStatusWouldBlock) {
            if (!arm(connection, EPOLL_CTL_MOD)) drop(connection);
            return;
        }
        // Hung up, or sent something that is not a message: the connection is dropped.
        if (status != kStatusOk) {
            drop(connection);
            return;
        }

        Message reply;
        tCurrentCall = &connection->context;
        connection->instance->handler(request, &reply, connection->context);
        tCurrentCall = nullptr;
        if ((request.flags & kFlagOneway) != 0) {
            if (!arm(connection, EPOLL_CTL_MOD)) drop(connection);
            return;
        }

        status = wire::send(connection->fd.get(), reply, kReplySendTimeoutMs);
        if (status == kStatusFailedTransaction || status == kStatusBadValue) {
            // The reply itself cannot travel; its status can.
            Message failure;
            failure.status = status;
            status = wire::send(connection->fd.get(), failure, kReplySendTimeoutMs);
        }
        if (status != kStatusOk || !arm(connection, EPOLL_CTL_MOD)) drop(connection);
    }

    void drop(Entry* connection) {
        std::unique_ptr<Entry> owned;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto it = mConnections.find(connection);
            if (it == mConnections.end()) return;
            owned = std::move(it->second);
            mConnections.erase(it);
        }
        epoll_ctl(mEpoll.get(), EPOLL_CTL_DEL, owned->fd.get(), nullptr);
    }

    // Removes the socket file unless a successor has bound the name since.
    static void unlinkIfOurs(const Instance& instance) {
        struct stat st;
        if (::stat(instance.path.c_str(), &st) == 0 && st.st_dev == instance.device &&
            st.st_ino == instance.inode) {
            ::unlink(instance.path.c_str());
        }
    }

    UniqueFd mEpoll;
    Entry mWake;
    std::atomic<bool> mShutdown{false};
    std::mutex mMutex;
    std::deque<Instance> mInstances;  // a deque keeps the addresses the listeners point at
    std::unordered_map<Entry*, std::unique_ptr<Entry>> mConnections;
};

}  // namespace

std::unique_ptr<Server> Server::create() {
    return std::make_unique<EpollServer>();
}

const CallContext* Server::currentCall() {
    return tCurrentCall;
}

}  // namespace hostipc
