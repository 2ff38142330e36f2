/*
 * Accepts loopback connections, collects each request whole and only then hands it to a worker, so
 * a slow sender never occupies one. The thread in serve() owns the connection table and the epoll
 * set; a connection goes from Head to Body to Busy and, if kept alive, back to Head. Workers take
 * Busy connections from mReady, run the handler and report through mServed, both under mMutex,
 * then wake the loop through an eventfd. While a connection is Busy the loop neither reads,
 * expires nor closes it, because the worker is using its buffer. bind() must succeed before
 * serve(), and stop() ends both loop and workers.
 */
#include "HttpFront.h"

#include <android-base/logging.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace console {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kBacklog = 128;
// At most one report about the caps in this time, so a flood of connections does not become a
// flood of log lines.
constexpr auto kCapLogInterval = std::chrono::seconds(1);

// Covers the statuses refuse() is expected to send; any other reads as Service Unavailable.
const char* statusText(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        default:
            return "Service Unavailable";
    }
}

// Quotes and backslashes are escaped and control characters dropped, so a tab between a and b
// gives "ab". The cast matters: with a signed char, bytes from 0x80 up would compare as negative
// and be dropped too.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"";
}

// The bytes of one whole request for the HTTP library, and the socket its answer goes to.
class RequestStream : public httplib::Stream {
  public:
    RequestStream(int fd, std::string_view request, const std::string& peer, int peerPort,
                  int localPort, std::chrono::steady_clock::time_point deadline)
        : mFd(fd),
          mRequest(request),
          mPeer(peer),
          mPeerPort(peerPort),
          mLocalPort(localPort),
          mDeadline(deadline) {}

    bool is_readable() const override { return mRead < mRequest.size(); }
    bool is_writable() const override { return waitWritable(); }

    ssize_t read(char* ptr, size_t size) override {
        // Never waits, as the whole request is already in memory. At its end n is 0, which the
        // library takes as the end of the stream.
        const size_t n = std::min(size, mRequest.size() - mRead);
        std::memcpy(ptr, mRequest.data() + mRead, n);
        mRead += n;
        return static_cast<ssize_t>(n);
    }

    // Sends everything or returns -1. The socket is non-blocking and may take only a part: of
    // 10000 bytes it may accept 6000, and the next turn goes on with the remaining 4000 once there
    // is room. MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE, which
    // would end the process.
    ssize_t write(const char* ptr, size_t size) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::send(mFd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable()) {
                continue;
            } else {
                return -1;
            }
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = mPeer;
        port = mPeerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = mLocalPort;
    }
    socket_t socket() const override { return mFd; }

  private:
    // Waits against one deadline for the whole answer, so a client that reads a little at a time
    // cannot extend it.
    bool waitWritable() const {
        pollfd p{mFd, POLLOUT, 0};
        for (;;) {
            // Worked out again on each turn, so an interrupted poll does not start the full wait
            // anew. Less than a millisecond truncates to 0 and counts as expired; a negative
            // timeout would make poll wait without end.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    mDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            const int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            // An error or hang-up also makes poll return, but without POLLOUT there is nothing to
            // write to.
            return n > 0 && (p.revents & POLLOUT) != 0;
        }
    }

    const int mFd;
    // A view into the connection's buffer, which must not change while the stream exists; the Busy
    // phase ensures that.
    const std::string_view mRequest;
    size_t mRead = 0;
    const std::string mPeer;
    const int mPeerPort;
    const int mLocalPort;
    const std::chrono::steady_clock::time_point mDeadline;
};

}  // namespace

// Either descriptor may fail to open here; serve() checks both. The eventfd is non-blocking, so
// neither waking nor clearing it can hold up a thread.
HttpFront::HttpFront(FrontLimits limits, Handler handler)
    : mLimits(limits),
      mHandler(std::move(handler)),
      mEpoll(epoll_create1(EPOLL_CLOEXEC)),
      mWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

HttpFront::~HttpFront() {
    stop();
    for (std::thread& worker : mWorkers) {
        // Destroying a thread that is still joinable would end the process.
        if (worker.joinable()) worker.join();
    }
}

int HttpFront::bind(int port, std::string* error) {
    const std::string where =
            "127.0.0.1:" + (port == 0 ? std::string("any port") : std::to_string(port));
    // Non-blocking, so that acceptAll() can accept until nothing is pending without getting stuck.
    mListen.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // Only SO_REUSEADDR, for a quick restart: never SO_REUSEPORT, which would let a second
    // process bind the same port and take a share of the connections.
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The chain stops at the first step that fails, and errno tells why. getsockname comes last
    // and writes the port back into address: for port 0 that is the one the system picked.
    if (mListen.get() < 0 ||
        setsockopt(mListen.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(mListen.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListen.get(), kBacklog) != 0 ||
        getsockname(mListen.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *error = "cannot listen on " + where + ": " + std::strerror(errno);
        // Leaves no half-prepared socket behind, so a later serve() returns false.
        mListen.reset();
        return -1;
    }
    mPort = ntohs(address.sin_port);
    return mPort;
}

bool HttpFront::serve() {
    if (mListen.get() < 0 || mEpoll.get() < 0 || mWake.get() < 0) return false;
    for (const int fd : {mListen.get(), mWake.get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (epoll_ctl(mEpoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) return false;
    }
    // Started only after both descriptors are registered, so the early returns above leave no
    // threads behind.
    for (size_t i = 0; i < mLimits.workers; ++i) mWorkers.emplace_back([this] { work(); });

    epoll_event events[64];
    bool failed = false;
    while (!mStopped) {
        const int n = epoll_wait(mEpoll.get(), events, 64, nextTimeoutMs());
        if (n < 0 && errno != EINTR) {
            LOG(ERROR) << "epoll_wait: " << std::strerror(errno);
            failed = true;
            break;
        }
        // After an interrupted wait n is -1 and this loop does nothing, but the steps after it
        // still run.
        for (int i = 0; i < n; ++i) {
            // Events carry the descriptor, not a pointer: a connection closed earlier in the same
            // batch is no longer in the table, and its event is passed over.
            const int fd = events[i].data.fd;
            if (fd == mListen.get()) {
                acceptAll();
            } else if (fd == mWake.get()) {
                uint64_t count = 0;
                (void)!::read(mWake.get(), &count, sizeof count);
            } else if (const auto found = mConnections.find(fd);
                       found != mConnections.end() && found->second->phase != Phase::Busy) {
                readFrom(*found->second);
            }
        }
        // Runs on every turn, whatever woke the loop, so a finished connection is picked up even
        // if several wakes merged into one.
        takeBack();
        expire();
    }

    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Needed when epoll_wait failed: nobody called stop() then, and the workers would wait for
        // ever.
        mStopped = true;
    }
    mWork.notify_all();
    // The workers hold references into mConnections, so the table may be cleared only after they
    // have ended. A request being served is finished first; queued ones are dropped.
    for (std::thread& worker : mWorkers) worker.join();
    mWorkers.clear();
    mConnections.clear();
    return !failed;
}

void HttpFront::stop() {
    {
        // The flag changes under the mutex, or a worker that has just found it false but is not
        // yet waiting would miss the notification.
        std::lock_guard<std::mutex> lock(mMutex);
        mStopped = true;
    }
    mWork.notify_all();
    // The loop sleeps in epoll_wait, not on the condition variable, and needs its own wake.
    wake();
}

void HttpFront::wake() {
    if (mWake.get() < 0) return;
    const uint64_t one = 1;
    (void)!::write(mWake.get(), &one, sizeof one);
}

int HttpFront::nextTimeoutMs() const {
    // Deadlines are seconds long: a tenth of a second late is as good as on time.
    return mConnections.empty() ? 1000 : 100;
}

void HttpFront::logCapped(const std::string& what) {
    // Counts first and reports later: 50 events in the half second after a report stay silent, and
    // the next one that comes at least a second after that report says 51.
    ++mCapEvents;
    const auto now = Clock::now();
    if (now - mLastCapLog < kCapLogInterval) return;
    LOG(WARNING) << what << " (" << mCapEvents << " such since the last report; at most "
                 << mLimits.maxPerPeer << " connections per client, " << mLimits.maxTotal
                 << " in all)";
    mLastCapLog = now;
    mCapEvents = 0;
}

void HttpFront::acceptAll() {
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        android::base::unique_fd fd(accept4(mListen.get(), reinterpret_cast<sockaddr*>(&address),
                                            &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // EMFILE and the like: the pending ones stay queued until a connection ends.
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        const std::string peer = text;
        // Asked before the connection enters the table, so the caps hold with the new one
        // included. On a refusal fd goes out of scope and closes.
        if (!makeRoom(peer)) {
            static constexpr char kFull[] =
                    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n";
            (void)!::send(fd.get(), kFull, sizeof kFull - 1, MSG_NOSIGNAL);
            logCapped("Refused a connection from " + peer + ": every connection is being served");
            continue;
        }
        const int yes = 1;
        // Sends small pieces at once, so the end of an answer is not held back until the client
        // acknowledges its start.
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<Connection>();
        connection->peer = peer;
        connection->peerPort = ntohs(address.sin_port);
        // makeRoom() compares waitingSince to find the oldest; expire() looks at the deadline.
        connection->waitingSince = Clock::now();
        connection->deadline = connection->waitingSince + mLimits.headDeadline;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd.get();
        if (epoll_ctl(mEpoll.get(), EPOLL_CTL_ADD, fd.get(), &event) != 0) continue;
        // Read before the move, after which fd no longer holds the descriptor.
        const int key = fd.get();
        connection->fd = std::move(fd);
        mConnections[key] = std::move(connection);
    }
}

// At a cap, the connection of that client (or of anyone, at the total cap) that has waited
// longest for its request is closed. Connections whose request is being served are kept.
bool HttpFront::makeRoom(const std::string& peer) {
    size_t ofPeer = 0;
    // Busy connections count towards the cap as well, though they cannot be closed to make room.
    for (const auto& [fd, connection] : mConnections) ofPeer += connection->peer == peer;
    const bool peerFull = ofPeer >= mLimits.maxPerPeer;
    if (!peerFull && mConnections.size() < mLimits.maxTotal) return true;
    const Connection* oldest = nullptr;
    for (const auto& [fd, connection] : mConnections) {
        // When the client is at its own cap, only its own connections are candidates, so it cannot
        // push others out. With a cap of 4 and all 4 being served, nothing is left to close and
        // the new one is refused.
        if (connection->phase == Phase::Busy || (peerFull && connection->peer != peer)) continue;
        if (oldest == nullptr || connection->waitingSince < oldest->waitingSince) {
            oldest = connection.get();
        }
    }
    if (oldest == nullptr) return false;
    // Logged before close(), which destroys what oldest points to.
    logCapped("Closed the connection from " + oldest->peer + " that waited longest, for a new one");
    close(oldest->fd.get());
    return true;
}

// Leaves the epoll set first, as erasing the entry destroys the Connection and closes its
// descriptor. References to that connection are invalid afterwards, so callers return at once.
void HttpFront::close(int fd) {
    epoll_ctl(mEpoll.get(), EPOLL_CTL_DEL, fd, nullptr);
    mConnections.erase(fd);
}

// Reads what has arrived, then lets advance() judge it. The connection may be gone on return,
// closed here or refused there.
void HttpFront::readFrom(Connection& connection) {
    const int fd = connection.fd.get();
    // Never more than one whole request and the start of the next is held.
    const size_t cap = mLimits.head.maxBytes + mLimits.head.maxBodyBytes + kReadChunk;
    char chunk[kReadChunk];
    for (;;) {
        // Also keeps recv from being asked for 0 bytes, whose result of 0 would look like a client
        // that has left. Data beyond the cap waits in the socket, and epoll reports it again.
        if (connection.buffer.size() >= cap) break;
        const ssize_t n =
                ::recv(fd, chunk, std::min(sizeof chunk, cap - connection.buffer.size()), 0);
        if (n > 0) {
            connection.buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The client is gone, or half-closed before its request was whole.
        close(fd);
        return;
    }
    advance(connection);
}

void HttpFront::advance(Connection& connection) {
    if (connection.phase == Phase::Head) {
        const HeadScan scan = scanHead(connection.buffer, mLimits.head);
        if (scan.state == HeadScan::State::Refused) {
            // refuse() destroys the connection, so nothing here may touch it afterwards.
            return refuse(connection, scan.status, scan.reason);
        }
        if (scan.state == HeadScan::State::Incomplete) return;
        // A head of 200 bytes with a body of 50 needs 250. If all of it is here already, the code
        // below hands it over in the same call.
        connection.need = scan.headBytes + scan.bodyBytes;
        connection.phase = Phase::Body;
        // The body gets its own time, counted from the complete head.
        connection.deadline = Clock::now() + mLimits.bodyDeadline;
    }
    if (connection.phase != Phase::Body || connection.buffer.size() < connection.need) return;
    connection.phase = Phase::Busy;
    // Input may still arrive while the worker is busy, and epoll would then report it on every
    // turn, although the loop must not read it.
    epoll_ctl(mEpoll.get(), EPOLL_CTL_DEL, connection.fd.get(), nullptr);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReady.push_back(&connection);
    }
    mWork.notify_one();
}

// Written by hand, as the request never reached the HTTP library. The connection always ends here:
// after a refused request it is not known where the next one would start.
void HttpFront::refuse(Connection& connection, int status, const std::string& reason) {
    const std::string body = "{\"ok\":false,\"error\":" + jsonText(reason) + "}\n";
    const std::string answer =
            "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store"
            "\r\nConnection: close\r\n\r\n" +
            body;
    // Best effort: a client that does not read its refusal loses it.
    (void)!::send(connection.fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    LOG(WARNING) << "Refused a request from " << connection.peer << ": " << reason;
    close(connection.fd.get());
}

void HttpFront::expire() {
    const auto now = Clock::now();
    // Collected first, because close() and refuse() erase from the table, which would upset the
    // loop over it. The pointers to the others stay valid, as each Connection is allocated
    // separately.
    std::vector<Connection*> late;
    for (const auto& [fd, connection] : mConnections) {
        if (connection->phase != Phase::Busy && now >= connection->deadline) {
            late.push_back(connection.get());
        }
    }
    for (Connection* connection : late) {
        if (connection->buffer.empty()) {
            // An idle kept-alive connection: the client opens another when it needs one.
            close(connection->fd.get());
        } else {
            refuse(*connection, 408,
                   connection->phase == Phase::Head ? "the request head did not arrive in time"
                                                    : "the request body did not arrive in time");
        }
    }
}

void HttpFront::takeBack() {
    std::vector<std::pair<int, bool>> served;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Takes the whole list at once, so workers wait for the lock only briefly and not while
        // connections are handled.
        served.swap(mServed);
    }
    for (const auto& [fd, keep] : served) {
        const auto found = mConnections.find(fd);
        if (found == mConnections.end()) continue;
        Connection& connection = *found->second;
        if (!keep || mStopped) {
            mConnections.erase(found);
            continue;
        }
        // Removes the served request only: with 300 bytes held and 250 needed, the last 50 are the
        // start of the next request.
        connection.buffer.erase(0, connection.need);
        connection.need = 0;
        connection.phase = Phase::Head;
        connection.waitingSince = Clock::now();
        connection.deadline = connection.waitingSince + mLimits.headDeadline;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        // advance() took the descriptor out of the epoll set, so it has to be added again before
        // new input is noticed.
        if (epoll_ctl(mEpoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            mConnections.erase(found);
            continue;
        }
        // A request that came behind the last one is already here.
        if (!connection.buffer.empty()) advance(connection);
    }
}

void HttpFront::work() {
    for (;;) {
        Connection* connection = nullptr;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            // The condition is tested before waiting, so a request queued while all workers were
            // busy is found without a new notification.
            mWork.wait(lock, [this] { return mStopped || !mReady.empty(); });
            if (mStopped) return;
            connection = mReady.front();
            mReady.pop_front();
        }
        serveOne(*connection);
    }
}

void HttpFront::serveOne(Connection& connection) {
    // The time for the answer starts when a worker takes the request, not when it was queued.
    RequestStream stream(
            connection.fd.get(), std::string_view(connection.buffer).substr(0, connection.need),
            connection.peer, connection.peerPort, mPort, Clock::now() + mLimits.answerDeadline);
    // Runs without the lock, since a handler may take seconds and the loop and other workers need
    // the mutex meanwhile.
    const bool keep = mHandler(stream);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The last use of the connection: once the lock is released, the loop may reuse or destroy
        // it.
        mServed.emplace_back(connection.fd.get(), keep);
    }
    // Without this the loop would notice the finished request only at its next event or timeout.
    wake();
}

}  // namespace console
