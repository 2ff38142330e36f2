// A hostile client process of the load test, speaking the wire format itself.
// Usage: hostile_client nonreading CONNECTIONS DURATION_MS
//          opens CONNECTIONS connections that send well-formed requests as fast as their sockets
//          take them and never read a reply, and a new generation once the server has dropped
//          them all; prints "drops N".
//        hostile_client churn DURATION_MS
//          opens and closes connections as fast as it can; prints "connects N refused M".
// Runs below normal CPU priority. Exit status: 0 done, 2 usage.
#include <poll.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RawClient.h"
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

int churn(Clock::time_point end) {
    long connects = 0;
    long refused = 0;
    while (Clock::now() < end) {
        if (robustness::rawConnect().ok()) {
            ++connects;
        } else {
            ++refused;
        }
    }
    std::printf("connects %ld refused %ld\n", connects, refused);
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
    if (mode == "churn" && argc == 3) {
        return churn(Clock::now() + std::chrono::milliseconds(std::atol(argv[2])));
    }
    return 2;
}
