/*
 * Polls a condition against a steady-clock deadline, so changes of the wall clock neither stretch
 * nor cut the wait.
 */
#include "WaitUntil.h"

#include <thread>

namespace testsupport {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
               std::chrono::milliseconds pollInterval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (predicate()) return true;
        // A last check catches a condition that came true since the poll above.
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        std::this_thread::sleep_for(pollInterval);
    }
}

}  // namespace testsupport
