/*
 * Feeds request headers to checkRequest as plain data and compares the HTTP status it decides on,
 * with no socket involved. Two builders make GET and POST requests that differ from an acceptable
 * one only in the parts a row names, so each row of the table isolates one rule. A status of 0
 * means the request is served.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "RequestGuard.h"

namespace console {
namespace {

constexpr int kPort = 8123;

struct GuardCase {
    const char* what;
    RequestFacts request;
    int status;  // 0: served
};

// An empty optional stands for a header that wasn't sent. That is different from a header with the
// text null, which browsers send as the Origin of an opaque origin.
RequestFacts get(std::optional<std::string> host, std::optional<std::string> origin = {},
                 std::optional<std::string> fetchSite = {}) {
    return {"GET", std::move(host), std::move(origin), std::nullopt, std::move(fetchSite)};
}

// Host and fetch site are fixed to acceptable values, so the outcome of a POST row depends on its
// content type and Origin.
RequestFacts post(std::optional<std::string> contentType,
                  std::optional<std::string> origin = "http://127.0.0.1:8123") {
    return {"POST", "127.0.0.1:8123", std::move(origin), std::move(contentType), "same-origin"};
}

TEST(RequestGuardTest, ServesOnlyRequestsAddressedToItselfFromItsOwnPage) {
    // Same as the first row of the table apart from the flag, so the 400 can only come from the
    // repeated header.
    RequestFacts repeated = get("127.0.0.1:8123");
    repeated.repeated = true;
    const GuardCase cases[] = {
            {"its own address", get("127.0.0.1:8123"), 0},
            {"localhost, any case", get("LocalHost:8123"), 0},
            {"its own origin", get("localhost:8123", "http://localhost:8123"), 0},
            {"typed by the user", get("127.0.0.1:8123", {}, "none"), 0},
            {"its own page", get("127.0.0.1:8123", "http://127.0.0.1:8123", "same-origin"), 0},
            {"no Host", get(std::nullopt), 403},
            {"another name (DNS rebinding)", get("attacker.example:8123"), 403},
            {"a name that starts like its own", get("127.0.0.1.attacker.example:8123"), 403},
            {"another port", get("127.0.0.1:8124"), 403},
            {"no port", get("127.0.0.1"), 403},
            {"IPv6 loopback, not what it listens on", get("[::1]:8123"), 403},
            {"another origin", get("127.0.0.1:8123", "http://attacker.example"), 403},
            {"another port's origin", get("127.0.0.1:8123", "http://127.0.0.1:8124"), 403},
            {"https origin", get("127.0.0.1:8123", "https://127.0.0.1:8123"), 403},
            {"opaque origin", get("127.0.0.1:8123", "null"), 403},
            {"origin with a path", get("127.0.0.1:8123", "http://127.0.0.1:8123/x"), 403},
            {"an image on another site", get("127.0.0.1:8123", {}, "cross-site"), 403},
            {"a page on another port", get("127.0.0.1:8123", {}, "same-site"), 403},
            {"a header twice", repeated, 400},
            {"JSON", post("application/json"), 0},
            {"JSON with charset", post("Application/JSON; charset=utf-8"), 0},
            {"a script without Origin (curl)", post("application/json", std::nullopt), 0},
            {"a form's type", post("application/x-www-form-urlencoded"), 415},
            {"a form's multipart", post("multipart/form-data; boundary=x"), 415},
            {"text, as a simple cross-site request sends", post("text/plain"), 415},
            {"JSON-like but not JSON", post("application/jsonp"), 415},
            {"no type", post(std::nullopt), 415},
            {"JSON from another origin", post("application/json", "http://attacker.example"), 403},
            {"another method",
             {"DELETE", "127.0.0.1:8123", std::nullopt, std::nullopt, std::nullopt},
             405},
    };
    for (const GuardCase& c : cases) {
        const GuardVerdict verdict = checkRequest(c.request, kPort);
        EXPECT_EQ(verdict.status, c.status) << c.what << ": " << verdict.reason;
        // A reason must be given exactly when the request is refused.
        EXPECT_EQ(verdict.reason.empty(), c.status == 0) << c.what;
    }
}

}  // namespace
}  // namespace console
