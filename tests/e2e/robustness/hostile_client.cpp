// A hostile client process of the load test, speaking the wire format itself.
// Usage: hostile_client nonreading CONNECTIONS DURATION_MS
//          opens CONNECTIONS connections that send well-formed requests as fast as their sockets
//          take them and never read a reply, and a new generation once the server has dropped
//          them all; prints "drops N".
//        hostile_client churn DURATION_MS [PER_SECOND]
//          opens and closes connections, PER_SECOND of them on a steady schedule or, without it,
//          as fast as it can; prints "connects N refused M".
//        hostile_client hold CONNECTIONS DURATION_MS INSTANCE
//          opens CONNECTIONS connections to INSTANCE, waiting for each as a blocking connect does,
//          prints "held N open M" (M: those the server has not hung up on) and keeps them all
//          until DURATION_MS have passed.
// Runs below normal CPU priority. Exit status: 0 done, 2 usage, 3 not allowed the descriptors.
#include <errno.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "hostipc/Registry.h"
#include "hostipc/Status.h"
#include "hostipc/Wire.h"

namespace {

using Clock = std::chrono::steady_clock;
using hostipc::UniqueFd;

int nonReading(size_t count, Clock::time_point end) {
    const hostipc::Message request = robustness::wellFormedRequest();
    long drops = 0;
    while (Clock::now() < end) {
        // One generation at a time, opened together, so that a server which waits for room in
        // their sockets meets them all full at once.
        std::vector<UniqueFd> connections;
        for (size_t i = 0; i < count; ++i) {
            UniqueFd fd = robustness::rawConnect();
            if (fd.ok()) connections.push_back(std::move(fd));
        }
        while (!connections.empty() && Clock::now() < end) {
            std::vector<pollfd> waits;
            for (auto it = connections.begin(); it != connections.end();) {
                int32_t status = hostipc::kStatusOk;
                while (status == hostipc::kStatusOk) {
                    status = hostipc::wire::send(it->get(), request, 0);
                }
                if (status == hostipc::kStatusWouldBlock) {
                    waits.push_back({it->get(), POLLOUT, 0});
                    ++it;
                } else {
                    it = connections.erase(it);
                    ++drops;
                }
            }
            // Until one has room again or the server hangs up on one.
            ::poll(waits.data(), waits.size(), 10);
        }
    }
    std::printf("drops %ld\n", drops);
    return 0;
}

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One attempt at a time, each connection closed at once, as a client that only probes does.
// perSecond > 0 paces them on an absolute schedule, so that a late attempt is made up for rather
// than pushing back every later one.
int churn(int64_t durationNs, long perSecond) {
    const int64_t periodNs = perSecond > 0 ? 1000000000 / perSecond : 0;
    int64_t next = monotonicNs();
    const int64_t end = next + durationNs;
    long connects = 0;
    long refused = 0;
    while (monotonicNs() < end) {
        if (robustness::rawConnect().ok()) {
            ++connects;
        } else {
            ++refused;
        }
        if (periodNs == 0) continue;
        next += periodNs;
        if (next >= end) break;
        const timespec at{static_cast<time_t>(next / 1000000000),
                          static_cast<long>(next % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    std::printf("connects %ld refused %ld\n", connects, refused);
    return 0;
}

// Raises the soft descriptor limit to hold `count` connections beside the usual few.
bool allowDescriptors(size_t count) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    const rlim_t needed = static_cast<rlim_t>(count) + 64;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= needed) return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) return false;
    limit.rlim_cur = needed;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

UniqueFd blockingConnect(const std::string& instance) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = hostipc::socketPath(instance);
    if (path.size() >= sizeof(address.sun_path)) return UniqueFd();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.ok()) return fd;
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? std::move(fd) : UniqueFd();
}

int hold(size_t count, Clock::time_point end, const std::string& instance) {
    if (!allowDescriptors(count)) {
        std::fprintf(stderr, "hostile_client: cannot open %zu descriptors\n", count);
        return 3;
    }
    std::vector<UniqueFd> connections;
    while (connections.size() < count && Clock::now() < end) {
        UniqueFd fd = blockingConnect(instance);
        if (fd.ok()) connections.push_back(std::move(fd));
    }
    size_t open = 0;
    for (const UniqueFd& fd : connections) {
        pollfd state{fd.get(), POLLIN, 0};
        if (::poll(&state, 1, 0) == 0) ++open;
    }
    std::printf("held %zu open %zu\n", connections.size(), open);
    std::fflush(stdout);
    std::this_thread::sleep_until(end);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Below normal priority, so that what a good client sees is how the server treats them, not
    // how much of the machine's CPU they take.
    setpriority(PRIO_PROCESS, 0, 10);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "nonreading" && argc == 4) {
        const long count = std::atol(argv[2]);
        if (count <= 0) return 2;
        return nonReading(static_cast<size_t>(count),
                          Clock::now() + std::chrono::milliseconds(std::atol(argv[3])));
    }
    if (mode == "churn" && (argc == 3 || argc == 4)) {
        const long perSecond = argc == 4 ? std::atol(argv[3]) : 0;
        if (argc == 4 && (perSecond <= 0 || perSecond > 1000000000L)) return 2;
        return churn(std::atol(argv[2]) * 1000000LL, perSecond);
    }
    if (mode == "hold" && argc == 5) {
        const long count = std::atol(argv[2]);
        if (count <= 0) return 2;
        return hold(static_cast<size_t>(count),
                    Clock::now() + std::chrono::milliseconds(std::atol(argv[3])), argv[4]);
    }
    return 2;
}
