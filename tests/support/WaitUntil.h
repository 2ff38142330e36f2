#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Polls predicate with short pauses until it holds or timeout passes; true if it held. Use it
// instead of sleeping a fixed time while another thread or process gets somewhere.
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10),
               std::chrono::milliseconds pollInterval = std::chrono::milliseconds(5));

}  // namespace testsupport
