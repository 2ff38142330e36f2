/*
 * Reads time through a swappable function pointer and keeps the shared counters.
 */
#include "ServerProbe.h"

namespace hostipc::probe {
namespace {

std::atomic<ClockFunction> gClock{nullptr};

}  // namespace

TimePoint now() {
    // Loaded once, so a concurrent setClock(nullptr) cannot null it between check and call.
    const ClockFunction clock = gClock.load(std::memory_order_relaxed);
    return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

void setClock(ClockFunction clock) {
    gClock.store(clock, std::memory_order_relaxed);
}

Counters& counters() {
    static Counters counters;
    return counters;
}

}  // namespace hostipc::probe
