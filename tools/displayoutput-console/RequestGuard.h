#pragma once

#include <optional>
#include <string>

namespace console {

// The headers of a request that decide whether the console serves it.
struct RequestFacts {
    std::string method;
    std::optional<std::string> host;
    std::optional<std::string> origin;
    std::optional<std::string> contentType;
    std::optional<std::string> fetchSite;  // Sec-Fetch-Site
    bool repeated = false;                 // one of these headers came more than once
};

struct GuardVerdict {
    int status = 0;      // 0: serve it; else the HTTP status of the refusal
    std::string reason;  // why it was refused
};

// The console listens on 127.0.0.1 only, but any web page the user's browser shows can still make
// the browser send it requests. Those are told apart by their headers:
// - Host must name the console itself, 127.0.0.1:port or localhost:port. A page of another site
//   that re-points its own name at 127.0.0.1 (DNS rebinding) reaches the console under that name.
// - Origin, when sent, must be the console's own origin. Browsers send it with every POST and
//   every script-made cross-origin request.
// - Sec-Fetch-Site, when sent, must be same-origin or none (typed by the user): it is how a
//   browser marks even a plain image or link that another page (another port included) makes it
//   fetch.
// - A POST must carry a JSON body (Content-Type application/json): a plain HTML form of another
//   site cannot send that type, and a script of another site cannot without a CORS preflight,
//   which the console never grants.
GuardVerdict checkRequest(const RequestFacts& request, int port);

}  // namespace console
