/*
 * Relays SOCK_SEQPACKET messages between clients and upstream servers on one thread and records
 * the size and descriptor count of each. Links are added first, then start() launches run(), which
 * polls the listeners and both ends of each open pair. accept() opens the matching upstream
 * connection, and forward() passes one message on. Links, pairs and the buffer belong to that
 * thread once it runs; the frame list is shared with takeFrames() under mMutex.
 */
#include "FrameRelay.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace bench {
namespace {

// Larger than any datagram of the transport, which moves bigger payloads out of line.
constexpr size_t kMaxDatagram = 128 * 1024;
constexpr size_t kMaxFds = 253;

bool address(const std::string& path, sockaddr_un* addr) {
    // The terminating zero must fit as well: where sun_path has 108 bytes, a path of 107
    // characters passes and one of 108 is refused.
    if (path.size() >= sizeof(addr->sun_path)) return false;
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

hostipc::UniqueFd connectTo(const std::string& path) {
    sockaddr_un addr;
    if (!address(path, &addr)) return {};
    hostipc::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.ok() || connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        return {};
    }
    return fd;
}

}  // namespace

FrameRelay::~FrameRelay() {
    if (mThread.joinable()) {
        uint64_t one = 1;
        // The counter is not read back, so mStop stays readable and ends run() even if the thread
        // is not in poll() yet.
        ssize_t ignored = write(mStop.get(), &one, sizeof(one));
        (void)ignored;
        mThread.join();
    }
}

bool FrameRelay::addLink(const std::string& listenPath, const std::string& upstreamPath) {
    sockaddr_un addr;
    // run() walks mLinks without a lock, so the list may not change once the thread exists.
    if (mThread.joinable() || !address(listenPath, &addr)) return false;
    hostipc::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.ok() || bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(fd.get(), 16) != 0) {
        return false;
    }
    mLinks.push_back({std::move(fd), upstreamPath});
    return true;
}

bool FrameRelay::start() {
    mStop.reset(eventfd(0, EFD_CLOEXEC));
    if (!mStop.ok() || mLinks.empty()) return false;
    mBuffer.resize(kMaxDatagram);
    mThread = std::thread([this] { run(); });
    return true;
}

std::vector<FrameRelay::Frame> FrameRelay::takeFrames() {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::exchange(mFrames, {});
}

void FrameRelay::run() {
    for (;;) {
        std::vector<pollfd> fds;
        // Entry layout: stop event, listeners, then two entries per pair. With 2 links and 3
        // pairs, pair 1 has its down end at 5 and its up end at 6.
        fds.push_back({mStop.get(), POLLIN, 0});
        for (const Link& link : mLinks) fds.push_back({link.listener.get(), POLLIN, 0});
        for (const Pair& pair : mPairs) {
            fds.push_back({pair.down.get(), POLLIN, 0});
            fds.push_back({pair.up.get(), POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        for (size_t i = 0; i < mLinks.size(); ++i) {
            if (fds[1 + i].revents != 0) accept(i);
        }
        // Pairs accepted just now have no poll entry yet and are looked at next round.
        const size_t first = 1 + mLinks.size();
        std::vector<Pair> kept;
        for (size_t i = 0; first + 2 * i + 1 < fds.size(); ++i) {
            bool alive = true;
            // Hang-up and error events count too: the read in forward() then reports the end of
            // the pair once pending messages are gone.
            if (fds[first + 2 * i].revents != 0) alive = forward(mPairs[i], true);
            if (alive && fds[first + 2 * i + 1].revents != 0) alive = forward(mPairs[i], false);
            if (alive) kept.push_back(std::move(mPairs[i]));
        }
        for (size_t i = (fds.size() - first) / 2; i < mPairs.size(); ++i) {
            kept.push_back(std::move(mPairs[i]));
        }
        // Pairs left out of kept close both descriptors here, so each side sees the other's end.
        mPairs = std::move(kept);
    }
}

void FrameRelay::accept(size_t link) {
    hostipc::UniqueFd down(accept4(mLinks[link].listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!down.ok()) return;
    hostipc::UniqueFd up = connectTo(mLinks[link].upstream);
    // Without its server the connection is refused, as the server itself would.
    if (up.ok()) mPairs.push_back({link, std::move(down), std::move(up)});
}

bool FrameRelay::forward(const Pair& pair, bool request) {
    const int from = request ? pair.down.get() : pair.up.get();
    const int to = request ? pair.up.get() : pair.down.get();
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
    iovec iov{mBuffer.data(), mBuffer.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n;
    do {
        n = recvmsg(from, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return false;

    // Owns the descriptors until the function returns; a message in flight holds its own
    // references, so closing these does not affect it.
    std::vector<hostipc::UniqueFd> received;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // cmsg_len counts the header too: two descriptors give CMSG_LEN(0) + 8 bytes, hence 8 / 4
        // = 2.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            received.emplace_back(fd);
        }
    }
    {
        // Recorded before sending, so a client that has its reply finds both frames in
        // takeFrames().
        std::lock_guard<std::mutex> lock(mMutex);
        mFrames.push_back({pair.link, request, static_cast<size_t>(n), received.size()});
    }

    // Send just the bytes received, not the whole buffer, so the datagram keeps its size.
    iov.iov_len = static_cast<size_t>(n);
    msghdr out{};
    out.msg_iov = &iov;
    out.msg_iovlen = 1;
    if (!received.empty()) {
        out.msg_control = control;
        out.msg_controllen = CMSG_SPACE(sizeof(int) * received.size());
        cmsghdr* c = CMSG_FIRSTHDR(&out);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * received.size());
        for (size_t i = 0; i < received.size(); ++i) {
            int fd = received[i].get();
            std::memcpy(CMSG_DATA(c) + i * sizeof(int), &fd, sizeof(int));
        }
    }
    ssize_t sent;
    do {
        // A closed peer gives an error here instead of a SIGPIPE that would kill the process.
        sent = sendmsg(to, &out, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == n;
}

}  // namespace bench
