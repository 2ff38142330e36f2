/*
 * Derives a call's shape from the messages a relay saw, and prints it. The accepted form is
 * strict: the client's request first, its reply last, and complete HAL exchanges one after another
 * in between. The frames do not show a store, so durableWrite keeps its default of false here and
 * is left to the caller.
 */
#include "CallShape.h"

namespace bench {

std::string CallShape::describe() const {
    auto bytes = [](size_t n) { return std::to_string(n) + " B"; };
    std::string text = "C>S " + bytes(call.requestBytes);
    if (durableWrite) text += ", S stores";
    for (const Exchange& e : hal) {
        text += ", S>H " + bytes(e.requestBytes) + ", H>S " + bytes(e.replyBytes);
    }
    return text + ", S>C " + bytes(call.replyBytes);
}

std::optional<CallShape> shapeOfFrames(const std::vector<FrameRelay::Frame>& frames,
                                       std::string* error) {
    // Writes the reason without a null check, so callers must pass a valid error pointer.
    auto fail = [error](const std::string& why) {
        *error = why;
        return std::nullopt;
    };
    for (const FrameRelay::Frame& f : frames) {
        if (f.fds != 0) return fail("a message carries descriptors");
    }
    const size_t n = frames.size();
    // Requests and replies pair up, so the count is even: two messages mean no HAL call, six mean
    // two.
    if (n < 2 || n % 2 != 0) return fail(std::to_string(n) + " messages for one call");
    const FrameRelay::Frame& first = frames.front();
    const FrameRelay::Frame& last = frames.back();
    if (first.link != kClientLink || !first.request || last.link != kClientLink || last.request) {
        return fail("the call does not open and close the client's exchange");
    }
    CallShape shape;
    shape.call = {first.bytes, last.bytes};
    // Steps over the inner pairs only: with six frames it reads 1 and 2, then 3 and 4, leaving 0
    // and 5 to the client.
    for (size_t i = 1; i + 1 < n; i += 2) {
        const FrameRelay::Frame& request = frames[i];
        const FrameRelay::Frame& reply = frames[i + 1];
        if (request.link != kHalLink || !request.request || reply.link != kHalLink ||
            reply.request) {
            return fail("messages out of the request/reply order of nested HAL calls");
        }
        shape.hal.push_back({request.bytes, reply.bytes});
    }
    return shape;
}

}  // namespace bench
