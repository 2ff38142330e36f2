/*
 * Finds where a request's head ends and how long its body will be, from the bytes received so far.
 * scanHead() keeps nothing between calls: it starts at the first byte each time, so the caller
 * passes the whole buffer again after more arrives. It walks line by line and leaves in one of
 * three states: Incomplete when the bytes run out, Refused at the first broken limit or rule,
 * Complete at the blank line.
 */
#include "RequestHead.h"

#include <optional>

#include "HeaderText.h"

namespace console {

namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Digits only; nullopt past limit, so that no length can overflow.
std::optional<size_t> lengthOf(std::string_view text, size_t limit) {
    if (text.empty()) return std::nullopt;
    size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<size_t>(c - '0');
        // Stopping here keeps the product small. With a limit of 16384, "99999" returns 16385,
        // which the caller can tell from bad digits and answer with 413.
        if (value > limit) return limit + 1;
    }
    return value;
}

HeadScan refused(int status, std::string reason) {
    HeadScan scan;
    scan.state = HeadScan::State::Refused;
    scan.status = status;
    scan.reason = std::move(reason);
    return scan;
}

}  // namespace

HeadScan scanHead(std::string_view received, const HeadLimits& limits) {
    HeadScan scan;
    std::optional<size_t> contentLength;
    size_t lines = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = received.find('\n', start);
        // An unfinished line counts with the bytes it has so far, so a line that never ends still
        // meets the limit.
        const size_t lineEnd = end == std::string_view::npos ? received.size() : end + 1;
        if (lineEnd > limits.maxBytes) {
            return refused(431, "the request head is longer than " +
                                        std::to_string(limits.maxBytes) + " bytes");
        }
        // scan still has its default state, Incomplete.
        if (end == std::string_view::npos) return scan;
        std::string_view line = received.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.empty()) {
            // Empty lines before the request line are skipped, as HTTP allows.
            if (lines == 0) continue;
            break;
        }
        // The request line counts too: with maxLines 100, 99 header lines pass and the next one is
        // refused, hence the minus one in the text.
        if (++lines > limits.maxLines) {
            return refused(431, "the request has more than " + std::to_string(limits.maxLines - 1) +
                                        " header lines");
        }
        if (lines == 1) continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = lowered(trimmed(line.substr(0, colon)));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (name == "transfer-encoding") return refused(501, "Transfer-Encoding is not accepted");
        if (name != "content-length") continue;
        const std::optional<size_t> length = lengthOf(value, limits.maxBodyBytes);
        // Repeats are accepted when they agree: 5 and 5 pass, 5 and 6 are refused.
        if (!length || (contentLength && *contentLength != *length)) {
            return refused(400, "Content-Length is not one number");
        }
        if (*length > limits.maxBodyBytes) {
            return refused(413, "the body is larger than " + std::to_string(limits.maxBodyBytes) +
                                        " bytes");
        }
        contentLength = length;
    }
    scan.state = HeadScan::State::Complete;
    // start is just past the blank line, so it is also the offset of the body; skipped empty lines
    // in front are included. "GET / HTTP/1.1" with two CRLFs gives 18.
    scan.headBytes = start;
    scan.bodyBytes = contentLength.value_or(0);
    return scan;
}

}  // namespace console
