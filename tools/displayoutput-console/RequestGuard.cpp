/*
 * Decides from a request's headers alone whether it is served, keeping no state. The checks run in
 * a fixed order and the first that fails gives the verdict; a default verdict, status 0, lets the
 * request through. Host is mandatory, while Origin and Sec-Fetch-Site count only when present.
 */
#include "RequestGuard.h"

#include <string_view>

#include "HeaderText.h"

namespace console {

namespace {

// Host names compare without case; the port must be written exactly as the console's.
bool namesConsole(std::string_view authority, int port) {
    const std::string text = lowered(authority);
    const std::string suffix = ":" + std::to_string(port);
    // For port 8080 "LocalHost:8080" matches, but "localhost" and "localhost:08080" do not.
    return text == "127.0.0.1" + suffix || text == "localhost" + suffix;
}

// "application/json" with or without parameters such as "; charset=utf-8".
bool isJson(std::string_view contentType) {
    // Without a semicolon find() gives npos and substr() takes the whole text.
    const std::string text = lowered(contentType.substr(0, contentType.find(';')));
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first != std::string::npos && text.substr(first, last - first + 1) == "application/json";
}

}  // namespace

GuardVerdict checkRequest(const RequestFacts& request, int port) {
    // Comes first because the later checks judge a single value per header, which a repeated one
    // does not have.
    if (request.repeated) return {400, "Host, Origin, Content-Type or Sec-Fetch-Site repeated"};
    if (!request.host || !namesConsole(*request.host, port)) {
        return {403, "Host is not this console's (127.0.0.1:" + std::to_string(port) +
                             " or localhost:" + std::to_string(port) + ")"};
    }
    if (request.origin) {
        const std::string origin = lowered(*request.origin);
        constexpr std::string_view kScheme = "http://";
        if (origin.rfind(kScheme, 0) != 0 || !namesConsole(origin.substr(kScheme.size()), port)) {
            return {403, "Origin is not this console's"};
        }
    }
    if (request.fetchSite) {
        const std::string site = lowered(*request.fetchSite);
        if (site != "same-origin" && site != "none") {
            return {403, "the request was made by another site's page"};
        }
    }
    // These leave before the Content-Type check, which is for POST only.
    if (request.method == "GET" || request.method == "HEAD") return {};
    if (request.method != "POST") return {405, "only GET, HEAD and POST are served"};
    if (!request.contentType || !isJson(*request.contentType)) {
        return {415, "a POST must carry application/json"};
    }
    return {};
}

}  // namespace console
