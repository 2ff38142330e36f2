#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// What the console reads of a request before any handler sees it: its head, up to the blank line,
// bounded in size and in lines, and the length of the body that follows it.
struct HeadLimits {
    size_t maxBytes = 16 << 10;
    size_t maxLines = 100;  // the request line and the header lines
    size_t maxBodyBytes = 16 << 10;
};

struct HeadScan {
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    size_t headBytes = 0;  // Complete: the head's length, blank line included
    size_t bodyBytes = 0;  // Complete: the Content-Length, 0 without one
    int status = 0;        // Refused: the HTTP status to answer
    std::string reason;    // Refused: why
};

// Looks at the bytes received so far. Limits are checked on what has arrived, so a head that
// would be too large is refused before it ends: 431 for too many or too long header lines, 413 for
// a body over the limit, 400 for a Content-Length that is not one number, 501 for a
// Transfer-Encoding (no body of unknown length is taken).
HeadScan scanHead(std::string_view received, const HeadLimits& limits);

}  // namespace console
