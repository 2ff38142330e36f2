#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "FrameRelay.h"

namespace bench {

// A request and its reply, in bytes of the transport's datagrams.
struct Exchange {
    size_t requestBytes = 0;
    size_t replyBytes = 0;
};

// What one call sends where: the client's exchange with the service and, while it is open, the
// service's exchanges with the HAL, in order.
struct CallShape {
    Exchange call;
    std::vector<Exchange> hal;
    // The service stores a property, durably, after the request arrived and before its HAL calls.
    bool durableWrite = false;

    size_t processes() const { return hal.empty() ? 2 : 3; }
    // e.g. "C>S 84 B, S>H 96 B, H>S 48 B, S>C 52 B"
    std::string describe() const;
};

// The links of the relay that observes a call.
inline constexpr size_t kClientLink = 0;
inline constexpr size_t kHalLink = 1;

// The shape of one call from the frames the relay forwarded for it. Null, with the reason in
// *error, when they are not one call of that form or carry descriptors, which the floor does not
// send.
std::optional<CallShape> shapeOfFrames(const std::vector<FrameRelay::Frame>& frames,
                                       std::string* error);

}  // namespace bench
