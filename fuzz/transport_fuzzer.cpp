// Raw clients against a host transport server: many connections, junk and half-valid frames,
// wrong descriptor counts, out-of-line payloads that lie, never-read replies and hang-ups at any
// point. After each input the server must still answer a well-formed call, and once every raw
// client is gone, no descriptor may be left open.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "FuzzEnv.h"
#include "hostipc/Client.h"
#include "hostipc/Registry.h"
#include "hostipc/Server.h"
#include "hostipc/Status.h"
#include "hostipc/Wire.h"

namespace {

using hostipc::Message;
using hostipc::UniqueFd;

constexpr char kInstance[] = "fuzz.transport/default";
// At this many open raw connections, the connect operation of an input does nothing, which bounds
// the descriptors one input can hold.
constexpr size_t kMaxConnections = 24;
constexpr uint32_t kEchoCode = 7;

// Lives until process exit. The destructor must call shutdown() before joining, because the
// threads sit in Server::join() until then, and destroying a thread that was never joined would
// terminate the process.
struct Harness {
    ~Harness() {
        client.reset();
        if (server) server->shutdown();
        for (auto& t : threads) t.join();
    }

    std::unique_ptr<hostipc::Server> server;
    std::vector<std::thread> threads;
    std::shared_ptr<hostipc::Client> client;
};

// Set before the server threads start, since their lambda reads it, as does checkServes().
Harness* gHarness = nullptr;

void check(bool ok) {
    if (!ok) std::abort();
}

// Echoes the payload and answers with as many descriptors as it received.
void echo(const Message& request, Message* reply, const hostipc::CallContext&) {
    // The request code is not looked at, so a raw frame with any code can reach this answer, not
    // just kEchoCode.
    reply->status = hostipc::kStatusOk;
    reply->data = request.data;
    // The request keeps ownership of its descriptors and the reply closes its own, so each needs a
    // duplicate.
    for (const auto& fd : request.fds) reply->fds.emplace_back(::dup(fd.get()));
}

// Goes around hostipc::Client so that the caller can write any bytes. An empty result means no
// connection was made, and the caller just skips it. The socket is non-blocking, so a busy server
// cannot stall the fuzzer.
UniqueFd rawConnect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = hostipc::socketPath(kInstance);
    // Equal length is refused too, because the copy below includes the terminating null.
    if (path.size() >= sizeof(address.sun_path)) return UniqueFd();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps message boundaries, so one sendmsg() is one frame to the server.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.ok()) return fd;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return UniqueFd();
    }
    return fd;
}

UniqueFd makeFd(FuzzedDataProvider& in, size_t maxBytes) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
        case 1:
            return UniqueFd(::eventfd(0, EFD_CLOEXEC));
        // Values 2 and 3 both land here, so half the descriptors are memfds, the kind that can
        // pose as an out-of-line payload.
        default: {
            UniqueFd fd(::memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING));
            std::string bytes = in.ConsumeRandomLengthString(maxBytes);
            if (fd.ok() && !bytes.empty() && ::write(fd.get(), bytes.data(), bytes.size()) < 0) {
                return UniqueFd();
            }
            // The new size is 0 to 2097151 bytes, up to almost twice kMaxPayloadBytes, and has no
            // tie to the dataSize a header claims. Growing adds zeros, shrinking cuts the bytes
            // just written.
            if (in.ConsumeBool()) ::ftruncate(fd.get(), in.ConsumeIntegral<uint32_t>() % (2 << 20));
            return fd;
        }
    }
}

// One frame: a header that may or may not tell the truth, bytes, and any number of descriptors,
// perhaps after a marker.
void sendFrame(int socket, FuzzedDataProvider& in) {
    std::vector<uint8_t> bytes;
    if (in.ConsumeBool()) {
        hostipc::wire::Header header{};
        // Right seven times in eight, so that most headers get past the magic and exercise the
        // later fields.
        header.magic = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? hostipc::wire::kMagic
                                                                 : in.ConsumeIntegral<uint32_t>();
        header.code = in.ConsumeBool() ? kEchoCode : in.ConsumeIntegral<uint32_t>();
        header.flags = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint32_t>();
        header.status = in.ConsumeIntegral<int32_t>();
        header.dataSize = in.ConsumeIntegral<uint32_t>();
        // Drawn apart from the descriptors really attached, and able to exceed kMaxFds (253).
        header.fdCount = in.ConsumeIntegralInRange<uint32_t>(0, 300);
        // The mask leaves the two defined bits: 1 is kPayloadInFd, 2 is kDescriptorsNext, 3 is
        // both at once.
        header.wireFlags = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint32_t>() & 3;
        header.reserved = in.ConsumeIntegral<uint32_t>();
        bytes.resize(sizeof(header));
        std::memcpy(bytes.data(), &header, sizeof(header));
        // Cuts the header to 0 to 32 bytes. The payload is appended right after the cut, so its
        // bytes may fill the place of the missing fields.
        if (in.ConsumeBool()) bytes.resize(in.ConsumeIntegralInRange<size_t>(0, sizeof(header)));
    }
    std::string payload = in.ConsumeRandomLengthString(512);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // One frame in sixteen gets up to 200 KiB of zeros, which can take it well past kMaxInline.
    // The socket may refuse such a message, and that result is ignored.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
        bytes.resize(bytes.size() + in.ConsumeIntegralInRange<size_t>(0, 200 * 1024));
    }

    // The kernel takes its own references when the message is sent, so these copies can close on
    // return.
    std::vector<UniqueFd> fds;
    size_t fdCount = in.ConsumeIntegralInRange<int>(0, 7) == 0
                             ? in.ConsumeIntegralInRange<size_t>(0, hostipc::kMaxFds)
                             : in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t i = 0; i < fdCount; ++i) {
        // Only the first four draw on the input; a count near 253 would otherwise use it all up.
        UniqueFd fd = i < 4 ? makeFd(in, 256) : UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (fd.ok()) fds.push_back(std::move(fd));
    }

    // Announced as the transport announces descriptors, or not, or a marker with nothing after.
    if (in.ConsumeBool()) {
        // The choice does not depend on fds, so a marker may also precede a frame without
        // descriptors, and descriptors may come unannounced.
        hostipc::wire::Header marker{};
        marker.magic = hostipc::wire::kMagic;
        marker.wireFlags = hostipc::wire::kDescriptorsNext;
        ::send(socket, &marker, sizeof(marker), MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    iovec iov{bytes.data(), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * std::max<size_t>(fds.size(), 1)));
    if (!fds.empty()) {
        msg.msg_control = control.data();
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        // The length leaves out trailing padding, while msg_controllen includes it: three
        // descriptors on 64-bit Linux give 28 here and 32 there.
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        for (size_t i = 0; i < fds.size(); ++i) {
            int raw = fds[i].get();
            std::memcpy(CMSG_DATA(cmsg) + i * sizeof(int), &raw, sizeof(int));
        }
    }
    ::sendmsg(socket, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void drainReplies(int socket) {
    std::vector<uint8_t> buffer(sizeof(hostipc::wire::Header) + hostipc::wire::kMaxInline);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * hostipc::kMaxFds)];
    for (;;) {
        // Rebuilt on each pass because recvmsg() overwrites the control length with what it
        // received.
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        // Ends on a hang-up (0) as well as on an empty queue or an error (-1).
        if (::recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) <= 0) return;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The reverse of CMSG_LEN: on 64-bit Linux a length of 28 gives (28 - 16) / 4 = 3
            // descriptors.
            size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            // Received descriptors are new ones in this process with no owner; left open, they
            // would count against the server in the final check.
            for (size_t i = 0; i < n; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                ::close(fd);
            }
        }
    }
}

// A well-formed call, answered as the handler answers it.
void checkServes() {
    // Uses the long-lived client, not a raw connection. Both messages close their descriptors on
    // return, so the call does not raise the count.
    Message request;
    request.code = kEchoCode;
    request.data = {1, 2, 3, 4};
    request.fds.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Message reply;
    check(gHarness->client->transact(request, &reply) == hostipc::kStatusOk);
    check(reply.status == hostipc::kStatusOk && reply.data == request.data && reply.fds.size() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpHostEnvironment();
    static Harness harness;
    gHarness = &harness;
    harness.server = hostipc::Server::create();
    check(harness.server != nullptr);
    check(harness.server->addInstance(kInstance, echo) == hostipc::kStatusOk);
    // The threads must be serving before checkServes(), whose transact() waits for its reply
    // without a timeout.
    for (int i = 0; i < 2; ++i) harness.threads.emplace_back([] { gHarness->server->join(); });
    harness.client = hostipc::Client::connect(kInstance);
    check(harness.client != nullptr);
    checkServes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Server and fuzzer share one process, so the count covers both ends of every connection. The
    // long-lived client's connection is already open and thus part of the baseline.
    const int baselineFds = fuzz::openFdCount();
    std::vector<UniqueFd> connections;
    // Each pass consumes input at least for the choice of operation, so the loop ends.
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0:
                if (connections.size() < kMaxConnections) {
                    UniqueFd fd = rawConnect();
                    if (fd.ok()) connections.push_back(std::move(fd));
                }
                break;
            case 1:
            case 2:
                if (!connections.empty()) {
                    sendFrame(
                            connections[in.ConsumeIntegralInRange<size_t>(0, connections.size() - 1)]
                                    .get(),
                            in);
                }
                break;
            case 3:
                if (!connections.empty()) {
                    size_t i = in.ConsumeIntegralInRange<size_t>(0, connections.size() - 1);
                    // A half-close ends the requests but still lets replies arrive; erasing closes
                    // the whole socket, perhaps with replies unread.
                    if (in.ConsumeBool()) {
                        ::shutdown(connections[i].get(), SHUT_WR);
                    } else {
                        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                }
                break;
            case 4:
                if (!connections.empty()) {
                    drainReplies(
                            connections[in.ConsumeIntegralInRange<size_t>(0, connections.size() - 1)]
                                    .get());
                }
                break;
            case 5:
                checkServes();
                break;
        }
    }
    // Runs while the raw clients are still connected, so one that never reads or stopped mid-frame
    // must not hold up others.
    checkServes();
    connections.clear();
    // The server closes a dropped connection on its own schedule; the wait allows for that.
    fuzz::expectFdCountAtMost(baselineFds);
    return 0;
}
