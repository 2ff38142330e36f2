/*
 * Feeds the request head scanner with text as it might have arrived so far and checks the verdict:
 * incomplete, complete with head and body sizes, or refused with an HTTP status. The scan gets
 * only the received text and the limits, so each case stands alone. Several cases sit on either
 * side of a limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "RequestHead.h"

namespace console {
namespace {

using State = HeadScan::State;

// Builds lines such as "X-Line-0: v" without the blank line that ends a head, so callers decide
// whether the head is finished.
std::string headers(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += "X-Line-" + std::to_string(i) + ": v\r\n";
    return text;
}

TEST(RequestHeadTest, FindsTheEndOfTheHeadAndTheBodyLength) {
    const HeadLimits limits;
    struct Case {
        std::string received;
        State state;
        size_t headBytes;
        size_t bodyBytes;
    };
    const std::string get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string post = "POST /api/call HTTP/1.1\r\ncontent-LENGTH: 12\r\n\r\n";
    // headBytes includes the closing blank line but not what follows it. With bare line feeds the
    // sum is 15 + 8 + 1 = 24. bodyBytes is the announced length, found whatever the case of the
    // header name.
    const Case cases[] = {
            {"", State::Incomplete, 0, 0},
            {"GET / HTTP/1.1\r\nHost: h\r\n", State::Incomplete, 0, 0},
            {get, State::Complete, get.size(), 0},
            {get + "GET /next", State::Complete, get.size(), 0},
            {"GET / HTTP/1.1\nHost: h\n\n", State::Complete, 24, 0},
            {post + "{\"operation\"", State::Complete, post.size(), 12},
            {"GET / HTTP/1.1\r\n" + headers(99) + "\r\n", State::Complete,
             16 + headers(99).size() + 2, 0},
    };
    for (const Case& c : cases) {
        const HeadScan scan = scanHead(c.received, limits);
        EXPECT_EQ(scan.state, c.state) << c.received;
        EXPECT_EQ(scan.headBytes, c.headBytes) << c.received;
        EXPECT_EQ(scan.bodyBytes, c.bodyBytes) << c.received;
    }
}

// Each refusal comes from what has arrived so far, before the head ends.
TEST(RequestHeadTest, RefusesHeadsAndBodiesBeyondTheLimitsAsTheyArrive) {
    const HeadLimits limits;
    struct Case {
        std::string received;
        int status;
    };
    // 100 header lines are refused where 99 pass above. The 26-digit length does not fit in 64
    // bits and must still count as too large, not wrap to a small number.
    const Case cases[] = {
            {"GET / HTTP/1.1\r\n" + headers(100), 431},
            {"GET / HTTP/1.1\r\nX-Long: " + std::string(limits.maxBytes, 'x'), 431},
            {"GET /" + std::string(limits.maxBytes, 'x'), 431},
            {"POST / HTTP/1.1\r\nContent-Length: 1073741824\r\n", 413},
            {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999999\r\n", 413},
            {"POST / HTTP/1.1\r\nContent-Length: 16385\r\n", 413},
            {"POST / HTTP/1.1\r\nContent-Length: -1\r\n", 400},
            {"POST / HTTP/1.1\r\nContent-Length: 1, 2\r\n", 400},
            {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n", 400},
            {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 501},
    };
    for (const Case& c : cases) {
        const HeadScan scan = scanHead(c.received, limits);
        // Cut to 80 characters because some of these inputs are longer than the head limit.
        EXPECT_EQ(scan.state, State::Refused) << c.received.substr(0, 80);
        EXPECT_EQ(scan.status, c.status) << c.received.substr(0, 80);
        EXPECT_FALSE(scan.reason.empty());
    }
    // 16384 is the largest body accepted, one below the refused 16385. The head counts as complete
    // although no body byte has arrived.
    EXPECT_EQ(scanHead("POST / HTTP/1.1\r\nContent-Length: 16384\r\n\r\n", limits).state,
              State::Complete);
}

}  // namespace
}  // namespace console
