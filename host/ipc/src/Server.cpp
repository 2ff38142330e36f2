#include "hostipc/Server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ConnectionLimit.h"
#include "RegistryDir.h"
#include "RegistryLock.h"
#include "ServerProbe.h"
#include "UnixSocket.h"
#include "hostipc/Registry.h"
#include "hostipc/Status.h"
#include "hostipc/Wire.h"

namespace hostipc {
namespace {

constexpr int kListenBacklog = 128;
// Connections taken per listener turn. The turn ends early when a connection has a request
// waiting that no other thread is there to take, so that new connections hold up a client that is
// already connected by a few accepts at most. A turn that takes its whole share, or that takes
// any within kAcceptRestNs of the last turn that took one, is followed by a rest before the
// listener is watched again: a flood of new connections then reaches the serving thread through
// its own timer, at most kAcceptBurst of them per rest, instead of waking it once per
// connection, each wake-up from a flooder's CPU that the scheduler may move it to and leave it
// queued behind that flooder. A client that connects now and then is taken at once; meanwhile
// a flood waits in the backlog.
constexpr int kAcceptBurst = 32;
constexpr int kAcceptsBetweenChecks = 4;
constexpr long kAcceptRestNs = 1000 * 1000;
// How long a thread that has just answered a request waits on that connection for the next one
// before handing it back to epoll (rounded up to the kernel's tick). A client calling in a loop,
// or the second HAL call of one service operation, then reaches the thread that is already awake
// instead of waking another. A thread serving alone also stops waiting once this long has passed
// since it last looked at epoll, so that a newcomer waits no longer than that for its turn.
constexpr long kLingerUs = 1000;
// A thread serving alone waits for a next request only from a client whose last one came this
// soon after the answer before it. The wait's bound arms a kernel timer, which costs more than
// the epoll turn it saves unless the request comes at once: a client on a CPU of its own, woken
// from idle, takes tens of microseconds.
constexpr long kAtOnceUs = 20;
// How long a listener rests when a connection could not be taken even with the spare descriptor,
// instead of trying again at once.
constexpr long kListenPauseNs = 100 * 1000 * 1000;
// At most one line per this many seconds about refused connections.
constexpr auto kRefusalLogInterval = std::chrono::seconds(10);

thread_local const CallContext* tCurrentCall = nullptr;

struct Instance;
using TimePoint = std::chrono::steady_clock::time_point;

// What an epoll event points at. Listeners and timers are armed one-shot, so exactly one thread
// handles them at a time. Connections are too once a second thread has joined; while one thread
// serves alone they stay armed, which saves re-arming after every request. Either way a thread
// claims a connection under the server's lock before serving it, so that an event that reaches a
// second thread across the change finds it taken, or gone, instead of serving it twice.
struct Entry {
    enum class Kind { kWake, kResume, kListener, kConnection };
    Kind kind;
    UniqueFd fd;
    Instance* instance = nullptr;
    CallContext context;
    bool knowsPeer = false;       // context holds the peer's credentials
    bool registered = false;      // added to epoll
    bool busy = false;            // a thread is serving it; guarded by the server's lock
    wire::ReceiveState received;  // only the thread serving it uses it
    // For a thread serving alone: when its last request was answered, and whether that request
    // came at once after the answer before it; only the thread serving it uses them.
    TimePoint answeredAt;
    bool comesAtOnce = false;
};

struct Instance {
    std::string name;
    std::string path;
    Handler handler;
    dev_t device = 0;
    ino_t inode = 0;
    Entry listener;
    // When a turn last took a connection; only the thread handling the listener uses it.
    std::optional<TimePoint> lastAcceptingTurn;
};

// The request and reply of a serving thread, kept from one transaction to the next so that their
// room is allocated once.
struct Messages {
    Message request;
    Message reply;

    // Empties both for the next transaction: descriptors closed, room kept unless a large
    // message made it large.
    void recycle() {
        for (Message* m : {&request, &reply}) {
            m->fds.clear();
            if (m->data.capacity() > kKeptRoom) {
                std::vector<uint8_t>().swap(m->data);
            } else {
                m->data.clear();
            }
            m->code = 0;
            m->flags = 0;
            m->status = 0;
        }
    }

    static constexpr size_t kKeptRoom = 4096;
};

class EpollServer : public Server {
  public:
    EpollServer()
        : mMaxConnections(maxConnections()),
          mMaxPeerConnections(maxPeerConnections(mMaxConnections)),
          mSpare(openSpare()) {
        mEpoll.reset(epoll_create1(EPOLL_CLOEXEC));
        mWake.kind = Entry::Kind::kWake;
        mWake.fd.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        mResume.kind = Entry::Kind::kResume;
        mResume.fd.reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
        if (mEpoll.ok() && mWake.fd.ok() && mResume.fd.ok()) {
            // Level-triggered, so that every joined thread sees the shutdown.
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.ptr = &mWake;
            epoll_ctl(mEpoll.get(), EPOLL_CTL_ADD, mWake.fd.get(), &ev);
            arm(&mResume, EPOLL_CTL_ADD);
        }
    }

    ~EpollServer() override {
        shutdown();
        for (Instance& instance : mInstances) unlinkIfOurs(instance);
    }

    int32_t addInstance(const std::string& name, Handler handler) override {
        if (!mEpoll.ok() || !mWake.fd.ok() || !mResume.fd.ok()) return kStatusUnknownError;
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
        if (mJoined.fetch_add(1, std::memory_order_acq_rel) == 1) shareConnections();
        Messages messages;
        while (!mShutdown.load(std::memory_order_acquire)) {
            epoll_event ev;
            mWatching.fetch_add(1, std::memory_order_relaxed);
            int n = epoll_wait(mEpoll.get(), &ev, 1, -1);
            mWatching.fetch_sub(1, std::memory_order_relaxed);
            if (n < 0 && errno != EINTR) return;
            if (n <= 0) continue;
            Entry* entry = static_cast<Entry*>(ev.data.ptr);
            switch (entry->kind) {
                case Entry::Kind::kWake:
                    break;
                case Entry::Kind::kResume:
                    resumeListeners();
                    break;
                case Entry::Kind::kListener:
                    acceptConnections(entry);
                    break;
                case Entry::Kind::kConnection:
                    serve(entry, &messages);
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
    bool arm(Entry* entry, int op, bool oneShot = true) {
        epoll_event ev{};
        ev.events = EPOLLIN | (oneShot ? static_cast<uint32_t>(EPOLLONESHOT) : 0u);
        ev.data.ptr = entry;
        return epoll_ctl(mEpoll.get(), op, entry->fd.get(), &ev) == 0;
    }

    // A second thread has joined: from now on a connection is armed for one event at a time.
    // One being served stays disarmed until its thread hands it back.
    void shareConnections() {
        std::lock_guard<std::mutex> lock(mMutex);
        mConnectionsOneShot = true;
        for (auto& [raw, connection] : mConnections) {
            if (!raw->registered) continue;
            epoll_event ev{};
            ev.events = EPOLLONESHOT | (raw->busy ? 0u : static_cast<uint32_t>(EPOLLIN));
            ev.data.ptr = raw;
            epoll_ctl(mEpoll.get(), EPOLL_CTL_MOD, raw->fd.get(), &ev);
        }
    }

    // Takes a connection that an event points at, unless another thread serves it or it has
    // been dropped since the event was raised.
    bool claim(Entry* connection) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mConnections.find(connection) == mConnections.end() || connection->busy) return false;
        connection->busy = true;
        return true;
    }

    void acceptConnections(Entry* listener) {
        int accepted = 0;
        bool full = false;
        for (int i = 0;; ++i) {
            if (i == kAcceptBurst) {
                full = true;
                break;
            }
            if (i > 0 && i % kAcceptsBetweenChecks == 0 && othersReady()) break;
            // Blocking, so that a lingering thread can wait in the receive itself; every other
            // receive and send on it says not to wait.
            UniqueFd fd(::accept4(listener->fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (fd.ok()) {
                ++accepted;
                admit(listener->instance, std::move(fd));
                continue;
            }
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            if (error == EAGAIN) break;
            if (error == EMFILE || error == ENFILE) {
                const Refusal refusal = refuseWithSpare(listener);
                if (refusal == Refusal::kRefused) continue;
                if (refusal == Refusal::kNoneWaiting) break;
            }
            // Out of descriptors or kernel memory: trying again at once would only spin.
            if (refusalLogDue()) {
                std::fprintf(stderr,
                             "hostipc: %s cannot take connections (%s); trying again shortly\n",
                             listener->instance->name.c_str(), std::strerror(error));
            }
            pause(listener, kListenPauseNs);
            return;
        }
        // Connections refused for want of descriptors count towards a full turn too.
        if (full || (accepted > 0 && restAfterTurn(listener->instance))) {
            probe::count(probe::counters().listenerRests);
            pause(listener, kAcceptRestNs);
        } else {
            arm(listener, EPOLL_CTL_MOD);
        }
    }

    // Whether a turn that took connections (less than its whole share) is followed by a rest:
    // when connections keep coming.
    static bool restAfterTurn(Instance* instance) {
        const auto now = probe::now();
        const bool soon =
                instance->lastAcceptingTurn.has_value() &&
                now - *instance->lastAcceptingTurn < std::chrono::nanoseconds(kAcceptRestNs);
        instance->lastAcceptingTurn = now;
        return soon;
    }

    // Whether another entry is ready that no other thread is there to take.
    bool othersReady() {
        if (mWatching.load(std::memory_order_relaxed) > 0) return false;
        pollfd set{mEpoll.get(), POLLIN, 0};
        return ::poll(&set, 1, 0) > 0;
    }

    void admit(Instance* instance, UniqueFd fd) {
        // One that connected only to hang up again is gone by now: it costs no turn in epoll.
        pollfd state{fd.get(), POLLIN, 0};
        if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR)) != 0) return;
        // Bounds the blocking receive of a thread lingering on the connection.
        const timeval linger{0, kLingerUs};
        if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof(linger)) != 0) return;
        auto connection = std::make_unique<Entry>();
        connection->kind = Entry::Kind::kConnection;
        connection->instance = instance;
        // The peer is known from the start: its share of the connections is counted by it.
        if (!peerCredentials(fd.get(), &connection->context.pid, &connection->context.uid)) return;
        connection->knowsPeer = true;
        connection->fd = std::move(fd);
        // Held by this thread until handed back, so that a stale event cannot take it first.
        connection->busy = true;
        const pid_t peer = connection->context.pid;
        Entry* raw = connection.get();
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto held = mPeerConnections.find(peer);
            const bool peerFull =
                    held != mPeerConnections.end() && held->second >= mMaxPeerConnections;
            if (peerFull || mConnections.size() >= mMaxConnections) {
                refuseAsFull(instance, *connection, peerFull);
                return;
            }
            ++mPeerConnections[peer];
            mConnections.emplace(raw, std::move(connection));
            mConnectionCount.store(mConnections.size(), std::memory_order_relaxed);
        }
        // Not served here: the listener waits until this turn ends.
        handBack(raw);
    }

    // Tells the client of a connection that will not be served that the server is full, so that
    // it tries again later instead of taking the hang-up for the server's end; the caller closes
    // the connection. With the server's lock held, which the count in the log line needs.
    void refuseAsFull(Instance* instance, const Entry& connection, bool peerFull) {
        wire::sendServerFull(connection.fd.get());
        if (!refusalLogDue()) return;
        if (peerFull) {
            std::fprintf(stderr,
                         "hostipc: %s: pid %d holds %zu connections, the most one process may; "
                         "refusing its new ones\n",
                         instance->name.c_str(), static_cast<int>(connection.context.pid),
                         mMaxPeerConnections);
        } else {
            std::fprintf(stderr, "hostipc: %s has %zu connections, its limit; refusing new ones\n",
                         instance->name.c_str(), mConnections.size());
        }
    }

    // Serves the requests waiting on a connection this thread holds and those that follow
    // soon after, then hands it back to epoll or drops it.
    void serve(Entry* connection, Messages* messages) {
        if (!claim(connection)) return;
        probe::count(probe::counters().turns);
        // After an epoll event something is there; a wait is only ever for a next request.
        bool wait = false;
        // Only a thread serving alone looks at the clock, for its wait on this connection.
        const bool alone = mJoined.load(std::memory_order_relaxed) == 1;
        const auto turn = alone ? probe::now() : TimePoint();
        for (;;) {
            Message& request = messages->request;
            if (wait) probe::count(probe::counters().waitingReceives);
            const int32_t status =
                    wire::receive(connection->fd.get(), &request, wait, &connection->received);
            if (status == kStatusWouldBlock) {
                handBack(connection);
                return;
            }
            if (alone && status == kStatusOk) {
                connection->comesAtOnce = probe::now() - connection->answeredAt <
                                          std::chrono::microseconds(kAtOnceUs);
            }
            // Hung up, sent something that is not a message, or not waiting for its reply.
            const bool answered =
                    status == kStatusOk && answer(connection, request, &messages->reply);
            messages->recycle();
            if (!answered) {
                drop(connection);
                return;
            }
            probe::count(probe::counters().answered);
            if (alone) connection->answeredAt = probe::now();
            wait = shouldLinger(turn, *connection);
            if (!wait) {
                handBack(connection);
                return;
            }
        }
    }

    bool answer(Entry* connection, const Message& request, Message* replyRoom) {
        if (!connection->knowsPeer) {
            if (!peerCredentials(connection->fd.get(), &connection->context.pid,
                                 &connection->context.uid)) {
                return false;
            }
            connection->knowsPeer = true;
        }
        Message& reply = *replyRoom;
        tCurrentCall = &connection->context;
        connection->instance->handler(request, &reply, connection->context);
        tCurrentCall = nullptr;
        // A oneway caller reads nothing back.
        if ((request.flags & kFlagOneway) != 0) return true;

        // A client waiting for its reply always has room for it, so a reply that does not fit
        // at once goes to one that is not waiting: it is never waited for.
        int32_t status = wire::send(connection->fd.get(), reply, 0);
        if (status == kStatusFailedTransaction || status == kStatusBadValue) {
            // The reply itself cannot travel; its status can.
            Message failure;
            failure.status = status;
            status = wire::send(connection->fd.get(), failure, 0);
        }
        return status == kStatusOk;
    }

    // Whether a thread that has just answered a request waits on the same connection for the
    // next one, in the receive itself and bounded by the socket's receive timeout: while another
    // thread is in epoll_wait to see to everything else, or, for a thread serving alone, while
    // this is the server's only connection, its client's requests come at once (kAtOnceUs) and
    // the turn that began at `turn` is still young. With other connections a single thread goes
    // straight back to epoll, where every client gets its turn; a poll that also watched the epoll
    // set would let it wait fairly, but costs more than the epoll turn it saves. A connection that
    // arrives meanwhile waits in the backlog until the turn ends.
    bool shouldLinger(TimePoint turn, const Entry& connection) const {
        if (mShutdown.load(std::memory_order_acquire)) return false;
        if (mWatching.load(std::memory_order_relaxed) > 0) return true;
        return connection.comesAtOnce && mConnectionCount.load(std::memory_order_relaxed) == 1 &&
               connection.answeredAt - turn < std::chrono::microseconds(kLingerUs);
    }

    void handBack(Entry* connection) {
        int op;
        bool oneShot;
        {
            // Released before re-arming, so that an event seen after the arm finds it free.
            std::lock_guard<std::mutex> lock(mMutex);
            connection->busy = false;
            oneShot = mConnectionsOneShot;
            // Armed all along while one thread serves alone.
            if (connection->registered && !oneShot) return;
            op = connection->registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
            connection->registered = true;
            // Added under the lock, so that none is added in the old mode after the change.
            if (op == EPOLL_CTL_ADD && arm(connection, op, oneShot)) return;
        }
        // Nobody else can reach it until it is armed, nor free it before this thread drops it.
        if (op == EPOLL_CTL_MOD && arm(connection, op)) return;
        drop(connection);
    }

    void drop(Entry* connection) {
        std::unique_ptr<Entry> owned;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto it = mConnections.find(connection);
            if (it == mConnections.end()) return;
            owned = std::move(it->second);
            mConnections.erase(it);
            auto peer = mPeerConnections.find(owned->context.pid);
            if (peer != mPeerConnections.end() && --peer->second == 0) mPeerConnections.erase(peer);
            mConnectionCount.store(mConnections.size(), std::memory_order_relaxed);
        }
        // Closing alone would leave the registration behind while a forked child still holds
        // the descriptor.
        if (owned->registered) epoll_ctl(mEpoll.get(), EPOLL_CTL_DEL, owned->fd.get(), nullptr);
    }

    enum class Refusal { kRefused, kNoneWaiting, kNoSpare };

    // At the descriptor limit: lets go of the spare descriptor for a moment to take one waiting
    // connection, tell it the server is full and close it, so that its client hears so instead
    // of waiting forever.
    Refusal refuseWithSpare(Entry* listener) {
        std::lock_guard<std::mutex> lock(mSpareMutex);
        if (!mSpare.ok()) return Refusal::kNoSpare;
        mSpare.reset();
        UniqueFd refused(::accept4(listener->fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
        const int error = errno;
        if (refused.ok()) wire::sendServerFull(refused.get());
        refused.reset();
        mSpare = openSpare();
        if (refused.ok() || error == EINTR || error == ECONNABORTED) {
            if (refusalLogDue()) {
                std::fprintf(stderr,
                             "hostipc: %s is out of file descriptors; closing new connections\n",
                             listener->instance->name.c_str());
            }
            return Refusal::kRefused;
        }
        return error == EAGAIN ? Refusal::kNoneWaiting : Refusal::kNoSpare;
    }

    // Leaves the listener unarmed until the resume timer fires, at most `ns` from now.
    void pause(Entry* listener, long ns) {
        std::lock_guard<std::mutex> lock(mMutex);
        mPaused.push_back(listener);
        itimerspec when{};
        // A pause under way that ends sooner ends this one too.
        if (timerfd_gettime(mResume.fd.get(), &when) == 0 && when.it_value.tv_sec == 0 &&
            when.it_value.tv_nsec != 0 && when.it_value.tv_nsec <= ns) {
            return;
        }
        when = itimerspec{};
        when.it_value.tv_nsec = ns;
        timerfd_settime(mResume.fd.get(), 0, &when, nullptr);
    }

    void resumeListeners() {
        uint64_t expirations = 0;
        ssize_t ignored = ::read(mResume.fd.get(), &expirations, sizeof(expirations));
        (void)ignored;
        {
            std::lock_guard<std::mutex> lock(mSpareMutex);
            if (!mSpare.ok()) mSpare = openSpare();
        }
        std::vector<Entry*> paused;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            paused.swap(mPaused);
        }
        for (Entry* listener : paused) arm(listener, EPOLL_CTL_MOD);
        arm(&mResume, EPOLL_CTL_MOD);
    }

    // Held so that a descriptor can be freed when there is none to take a connection with.
    static UniqueFd openSpare() { return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

    // Refusals come in floods: one line now and then says what is happening.
    bool refusalLogDue() {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(mLogMutex);
        if (mLastRefusalLog.has_value() && now - *mLastRefusalLog < kRefusalLogInterval) {
            return false;
        }
        mLastRefusalLog = now;
        return true;
    }

    // Removes the socket file unless a successor has bound the name since.
    static void unlinkIfOurs(const Instance& instance) {
        struct stat st;
        if (::stat(instance.path.c_str(), &st) == 0 && st.st_dev == instance.device &&
            st.st_ino == instance.inode) {
            ::unlink(instance.path.c_str());
        }
    }

    const size_t mMaxConnections;
    const size_t mMaxPeerConnections;
    UniqueFd mEpoll;
    Entry mWake;
    Entry mResume;  // a timer that ends a listener pause
    std::atomic<bool> mShutdown{false};
    std::atomic<int> mWatching{0};            // threads in epoll_wait
    std::atomic<int> mJoined{0};              // threads that have joined, ever
    std::atomic<size_t> mConnectionCount{0};  // mirrors mConnections.size()
    bool mConnectionsOneShot = false;         // guarded by mMutex
    std::mutex mMutex;
    std::deque<Instance> mInstances;  // a deque keeps the addresses the listeners point at
    std::unordered_map<Entry*, std::unique_ptr<Entry>> mConnections;
    std::unordered_map<pid_t, size_t> mPeerConnections;  // mConnections' count per client process
    std::vector<Entry*> mPaused;                         // listeners waiting for mResume
    std::mutex mSpareMutex;
    UniqueFd mSpare;
    std::mutex mLogMutex;
    std::optional<TimePoint> mLastRefusalLog;
};

}  // namespace

std::unique_ptr<Server> Server::create() {
    return std::make_unique<EpollServer>();
}

const CallContext* Server::currentCall() {
    return tCurrentCall;
}

}  // namespace hostipc
