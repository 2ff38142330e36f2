#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// What the server's timing rules read and choose, open to tests so that each rule can be checked
// by what it does rather than by how long things take on a busy machine.
namespace hostipc::probe {

using TimePoint = std::chrono::steady_clock::time_point;
using ClockFunction = TimePoint (*)();

// The time the server's rules go by: steady_clock unless a test has put a clock of its own in its
// place (null puts steady_clock back). Process-wide. The kernel's own bounds (the receive timeout
// of a lingering thread, the listener's rest timer) keep to real time either way.
TimePoint now();
void setClock(ClockFunction clock);

// Counts since the process started, of every server in it.
struct Counters {
    std::atomic<uint64_t> turns{0};            // connections taken from epoll and served
    std::atomic<uint64_t> answered{0};         // requests answered
    std::atomic<uint64_t> waitingReceives{0};  // receives that waited for a next request
    std::atomic<uint64_t> listenerRests{0};    // listener turns followed by a rest
};
Counters& counters();

inline void count(std::atomic<uint64_t>& counter) {
    counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace hostipc::probe
