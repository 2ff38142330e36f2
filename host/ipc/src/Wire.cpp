#include "hostipc/Wire.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "hostipc/Status.h"

namespace hostipc::wire {
namespace {

// Every descriptor one datagram can carry, the payload memfd included.
constexpr size_t kControlSize = CMSG_SPACE(sizeof(int) * kMaxFds);
// A message this small without descriptors is copied behind its header and sent with send(),
// which costs the kernel less than sendmsg() with the two parts; larger ones are not copied.
constexpr size_t kCoalescedBytes = 1024;

int32_t statusOfErrno(int error) {
    switch (error) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
        case ECONNREFUSED:
            return kStatusDeadObject;
        case EAGAIN:
            return kStatusWouldBlock;
        case EMSGSIZE:
            return kStatusFailedTransaction;
        case ENOMEM:
        case ENOBUFS:
            return kStatusNoMemory;
        default:
            return kStatusUnknownError;
    }
}

UniqueFd payloadFd(const std::vector<uint8_t>& data) {
    UniqueFd fd(memfd_create("hostipc-payload", MFD_CLOEXEC));
    if (!fd.ok()) return fd;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return UniqueFd();
        done += static_cast<size_t>(n);
    }
    return fd;
}

bool readPayload(int fd, size_t size, std::vector<uint8_t>* data) {
    // Only a memfd can be read without the sender being able to make us block.
    struct stat st;
    if (fcntl(fd, F_GET_SEALS) < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != size) {
        return false;
    }
    data->resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, data->data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends one datagram through `sendOnce(flags)`; kStatusOk when it went, else as send() says. A wait
// for room on a non-blocking socket is counted in *waited: a message gets one, whatever its datagrams.
template <typename SendOnce>
int32_t sendDatagram(int fd, int timeoutMs, bool* waited, SendOnce&& sendOnce) {
    const int flags = MSG_NOSIGNAL | (timeoutMs >= 0 ? MSG_DONTWAIT : 0);
    for (;;) {
        if (sendOnce(flags) >= 0) return kStatusOk;
        if (errno == EINTR) continue;
        if (errno == EAGAIN && timeoutMs > 0 && !*waited) {
            // One bounded wait for room: a peer that does not read its replies is dropped.
            pollfd pfd{fd, POLLOUT, 0};
            int ready;
            do {
                ready = ::poll(&pfd, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            *waited = true;
            if (ready > 0) continue;
            return kStatusWouldBlock;
        }
        return statusOfErrno(errno);
    }
}

Header markerHeader() {
    Header marker{};
    marker.magic = kMagic;
    marker.wireFlags = kDescriptorsNext;
    return marker;
}

bool isMarker(const Header& header) {
    Header marker = markerHeader();
    return std::memcmp(&header, &marker, sizeof(header)) == 0;
}

Header serverFullHeader() {
    Header notice{};
    notice.magic = kMagic;
    notice.status = kStatusWouldBlock;
    notice.wireFlags = kServerFull;
    return notice;
}

bool isServerFull(const Header& header) {
    Header notice = serverFullHeader();
    return std::memcmp(&header, &notice, sizeof(header)) == 0;
}

}  // namespace

int32_t send(int fd, const Message& message, int timeoutMs) {
    if (message.data.size() > kMaxPayloadBytes) return kStatusFailedTransaction;
    if (message.fds.size() > kMaxFds) return kStatusBadValue;
    const bool outOfLine = message.data.size() > kMaxInline;
    // The payload memfd takes one of the kernel's descriptor slots.
    if (outOfLine && message.fds.size() + 1 > kMaxFds) return kStatusBadValue;

    UniqueFd payload;
    if (outOfLine) {
        payload = payloadFd(message.data);
        if (!payload.ok()) return kStatusNoMemory;
    }

    Header header{};
    header.magic = kMagic;
    header.code = message.code;
    header.flags = message.flags;
    header.status = message.status;
    header.dataSize = static_cast<uint32_t>(message.data.size());
    header.fdCount = static_cast<uint32_t>(message.fds.size());
    header.wireFlags = outOfLine ? kPayloadInFd : 0;
    const size_t inlineSize = outOfLine ? 0 : message.data.size();
    const size_t fdCount = message.fds.size() + (outOfLine ? 1 : 0);
    bool waited = false;

    if (fdCount == 0 && sizeof(header) + inlineSize <= kCoalescedBytes) {
        uint8_t frame[kCoalescedBytes];
        std::memcpy(frame, &header, sizeof(header));
        if (inlineSize > 0) std::memcpy(frame + sizeof(header), message.data.data(), inlineSize);
        return sendDatagram(fd, timeoutMs, &waited, [&](int flags) {
            return ::send(fd, frame, sizeof(header) + inlineSize, flags);
        });
    }

    iovec iov[2];
    iov[0].iov_base = &header;
    iov[0].iov_len = sizeof(header);
    iov[1].iov_base = const_cast<uint8_t*>(message.data.data());
    iov[1].iov_len = inlineSize;
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = inlineSize > 0 ? 2 : 1;

    alignas(cmsghdr) char control[kControlSize];
    if (fdCount > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
        int* fds = reinterpret_cast<int*>(CMSG_DATA(cmsg));
        for (size_t i = 0; i < message.fds.size(); ++i) fds[i] = message.fds[i].get();
        if (outOfLine) fds[message.fds.size()] = payload.get();

        // When the message itself then fails, the connection holds half of it: every caller
        // stops using a connection that a send failed on.
        const Header marker = markerHeader();
        const int32_t status = sendDatagram(fd, timeoutMs, &waited, [&](int flags) {
            return ::send(fd, &marker, sizeof(marker), flags);
        });
        if (status != kStatusOk) return status;
    }
    return sendDatagram(fd, timeoutMs, &waited,
                        [&](int flags) { return ::sendmsg(fd, &msg, flags); });
}

void sendServerFull(int fd) {
    // A connection the server has just taken has room for it: nothing was sent on it before.
    const Header notice = serverFullHeader();
    ssize_t ignored = ::send(fd, &notice, sizeof(notice), MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)ignored;
}

namespace {

// Room for the largest inline message, mapped rather than allocated so that only the pages a
// message actually fills become resident: a thread that only ever sees small messages keeps one.
class ReceiveBuffer {
  public:
    ReceiveBuffer() {
        void* mapped =
                ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) mData = static_cast<uint8_t*>(mapped);
    }
    ~ReceiveBuffer() {
        if (mData != nullptr) ::munmap(mData, kSize);
    }
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

    uint8_t* data() const { return mData; }
    static constexpr size_t size() { return kSize; }

  private:
    static constexpr size_t kSize = sizeof(Header) + kMaxInline;
    uint8_t* mData = nullptr;
};

// Checks one received datagram of `size` bytes and the descriptors that came with it (none when
// `fds` is null), and fills *message from it.
int32_t parse(const uint8_t* bytes, size_t size, std::vector<UniqueFd>* fds, Message* message) {
    if (size < sizeof(Header)) return kStatusBadValue;
    Header header;
    std::memcpy(&header, bytes, sizeof(header));
    if (header.magic != kMagic || header.dataSize > kMaxPayloadBytes || header.fdCount > kMaxFds ||
        (header.wireFlags & ~kPayloadInFd) != 0) {
        return kStatusBadValue;
    }
    const bool outOfLine = (header.wireFlags & kPayloadInFd) != 0;
    const size_t expectedFds = header.fdCount + (outOfLine ? 1 : 0);
    if ((fds != nullptr ? fds->size() : 0) != expectedFds) return kStatusBadValue;

    if (outOfLine) {
        if (size != sizeof(Header) || header.dataSize <= kMaxInline) return kStatusBadValue;
        if (!readPayload(fds->back().get(), header.dataSize, &message->data)) {
            return kStatusBadValue;
        }
        fds->pop_back();
    } else {
        if (size != sizeof(Header) + header.dataSize) return kStatusBadValue;
        message->data.assign(bytes + sizeof(Header), bytes + size);
    }
    message->code = header.code;
    message->flags = header.flags;
    message->status = header.status;
    if (fds != nullptr) {
        message->fds = std::move(*fds);
    } else {
        message->fds.clear();
    }
    return kStatusOk;
}

// Receives the datagram that a marker announced, with room for its descriptors.
int32_t receiveAnnounced(int fd, const ReceiveBuffer& buffer, int flags, Message* message) {
    alignas(cmsghdr) char control[kControlSize];
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);

    ssize_t n;
    do {
        n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return statusOfErrno(errno);

    // Take ownership of every received descriptor first, so that each error path closes them; even
    // an empty datagram, which reads like a hang-up, may carry some.
    std::vector<UniqueFd> fds;
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const unsigned char* data = CMSG_DATA(cmsg);
        for (size_t i = 0; i < count; ++i) {
            int received;
            std::memcpy(&received, data + i * sizeof(int), sizeof(int));
            fds.emplace_back(received);
        }
    }
    if (n == 0) return kStatusDeadObject;
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return kStatusBadValue;
    return parse(buffer.data(), static_cast<size_t>(n), &fds, message);
}

}  // namespace

int32_t receive(int fd, Message* message, bool wait, ReceiveState* state) {
    thread_local ReceiveBuffer buffer;
    if (buffer.data() == nullptr) return kStatusNoMemory;
    const int flags = wait ? 0 : MSG_DONTWAIT;
    if (state == nullptr || !state->descriptorsNext) {
        // MSG_TRUNC: the datagram's whole length, so that one longer than the room is seen.
        ssize_t n;
        do {
            n = ::recv(fd, buffer.data(), buffer.size(), MSG_TRUNC | flags);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return statusOfErrno(errno);
        if (n == 0) return kStatusDeadObject;
        const size_t size = static_cast<size_t>(n);
        if (size > buffer.size()) return kStatusBadValue;
        Header header;
        if (size != sizeof(header)) return parse(buffer.data(), size, nullptr, message);
        std::memcpy(&header, buffer.data(), sizeof(header));
        if (isServerFull(header)) return kReceivedServerFull;
        if (!isMarker(header)) return parse(buffer.data(), size, nullptr, message);
    }
    // Without a state to remember the marker by, its message is waited for.
    const int32_t status = receiveAnnounced(fd, buffer, state != nullptr ? flags : 0, message);
    if (state != nullptr) state->descriptorsNext = status == kStatusWouldBlock;
    return status;
}

}  // namespace hostipc::wire
