/*
 * Connects HttpFront, which reads whole requests, to the HTTP library's router and through it to
 * the service session and the snapshot file. A front worker enters Router::serveRequest, the
 * router runs guard() before it looks for a route, and a handler from addRoutes() then fills the
 * response, mostly as JSON. Handlers run on several workers at once, so the state they change here
 * is atomic. bind() must come before serve(), because guard() checks requests against the bound
 * port.
 */
#include "ConsoleServer.h"

#include <android-base/logging.h>
#include <json/reader.h>

#include <chrono>
#include <memory>
#include <optional>

#include "ControlCatalog.h"
#include "RequestGuard.h"
#include "WebAssets.h"
#include "displayoutputctl/JsonText.h"
#include "displayoutputctl/Quote.h"

namespace console {

namespace {

constexpr char kJson[] = "application/json";

// Nothing on the page comes from anywhere but the console, nothing frames it, and no other
// origin may use its answers, even as a plain image.
const httplib::Headers& securityHeaders() {
    // Built on the first call and shared afterwards. The refusals that HttpFront writes itself do
    // not pass through the router and carry their own headers.
    static const httplib::Headers headers = {
            {"Content-Security-Policy",
             "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
             "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Cross-Origin-Resource-Policy", "same-origin"},
            {"Cache-Control", "no-store"},
    };
    return headers;
}

void sendJson(httplib::Response& response, int status, const Json::Value& body) {
    response.status = status;
    response.set_content(displayoutputctl::jsonLine(body) + "\n", kJson);
}

// Same shape as the refusals of HttpFront, {"ok":false,"error":...}, so the page reads both alike.
void sendError(httplib::Response& response, int status, const std::string& error) {
    Json::Value body(Json::objectValue);
    body["ok"] = false;
    body["error"] = error;
    sendJson(response, status, body);
}

// Gives a value only when the header occurs exactly once. Absent leaves *repeated alone; twice
// gives nullopt and sets it. The flag is never cleared here, so one flag can collect the result of
// several calls.
std::optional<std::string> header(const httplib::Request& request, const char* name,
                                  bool* repeated) {
    const size_t count = request.get_header_value_count(name);
    if (count > 1) *repeated = true;
    if (count != 1) return std::nullopt;
    return request.get_header_value(name);
}

// Accepts any kind of JSON value, not just an object; what the value must contain is left to
// ServiceSession::call. On failure *error holds the parser's message.
std::optional<Json::Value> parseBody(const std::string& body, std::string* error) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(body.data(), body.data() + body.size(), &value, error)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool ConsoleServer::Router::serveRequest(httplib::Stream& stream) {
    bool closed = false;
    // The false tells the library that the connection need not close after this answer; closed
    // comes back true when the request or the answer ends it. HttpFront keeps the connection only
    // on a true result.
    const bool served = process_request(stream, false, closed, [](httplib::Request&) {});
    return served && !closed;
}

// Members are initialised in the order of the class: mPictureWatch needs the path of mSnapshot,
// which must come first. mFront is declared after mRouter, so it is destroyed before it and joins
// its workers while the router they use still exists.
ConsoleServer::ConsoleServer(ServiceSession& session, SnapshotFile snapshot, FrontLimits limits)
    : mSession(session),
      mSnapshot(std::move(snapshot)),
      mControls(controlCatalog()),
      mPictureWatch(mSnapshot.path()),
      mFront(limits, [this](httplib::Stream& stream) { return mRouter.serveRequest(stream); }) {
    mRouter.set_default_headers(securityHeaders());
    mRouter.set_payload_max_length(kMaxBodyBytes);
    mRouter.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                return guard(request, response);
            });
    mRouter.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        // Handlers that failed through sendError already have a body, and their message must stay.
        // Only bare errors, such as the 404 for an unknown path, get a text here.
        if (response.body.empty()) {
            sendError(response, response.status,
                      response.status == 404 ? "no such page" : "request not served");
        }
    });
    addRoutes();
}

httplib::Server::HandlerResponse ConsoleServer::guard(const httplib::Request& request,
                                                      httplib::Response& response) {
    // One facts.repeated serves all four headers, so a second Host or a second Origin both reach
    // checkRequest as the same flag.
    RequestFacts facts;
    facts.method = request.method;
    facts.host = header(request, "Host", &facts.repeated);
    facts.origin = header(request, "Origin", &facts.repeated);
    facts.contentType = header(request, "Content-Type", &facts.repeated);
    facts.fetchSite = header(request, "Sec-Fetch-Site", &facts.repeated);
    const GuardVerdict verdict = checkRequest(facts, mPort);
    // Status 0 means the request may go on to its route; any other status is the answer, and
    // Handled keeps the router from looking further.
    if (verdict.status == 0) return httplib::Server::HandlerResponse::Unhandled;
    LOG(WARNING) << "Refused " << displayoutputctl::quote(request.method) << " "
                 << displayoutputctl::quote(request.path) << " (Host "
                 << displayoutputctl::quote(facts.host.value_or("")) << ", Origin "
                 << displayoutputctl::quote(facts.origin.value_or("")) << "): " << verdict.reason;
    sendError(response, verdict.status, verdict.reason);
    return httplib::Server::HandlerResponse::Handled;
}

void ConsoleServer::addRoutes() {
    for (const EmbeddedFile& file : embeddedFiles()) {
        const std::string path = "/" + std::string(file.name);
        // Captures path by value, since the handler runs long after this turn of the loop. The
        // file index.html is reachable both as /index.html and as /.
        auto serve = [path](const httplib::Request&, httplib::Response& response) {
            const std::optional<WebAsset> asset = webAsset(path);
            response.set_content(std::string(asset->bytes), std::string(asset->contentType).c_str());
        };
        mRouter.Get(path, serve);
        if (file.name == "index.html") mRouter.Get("/", serve);
    }
    mRouter.Get("/api/controls", [this](const httplib::Request&, httplib::Response& response) {
        sendJson(response, 200, mControls);
    });
    mRouter.Get("/api/state", [this](const httplib::Request& request, httplib::Response& response) {
        // Only the exact value 1 asks for the HAL part: ?hal=true or a bare ?hal counts as no.
        const bool withHal = request.has_param("hal") && request.get_param_value("hal") == "1";
        sendJson(response, 200, mSession.state(withHal));
    });
    mRouter.Get("/api/service", [this](const httplib::Request&, httplib::Response& response) {
        sendJson(response, 200, mSession.answering());
    });
    mRouter.Post("/api/call", [this](const httplib::Request& request, httplib::Response& response) {
        std::string error;
        const std::optional<Json::Value> body = parseBody(request.body, &error);
        // A body that does not parse ends here with 400 and never reaches the session; otherwise
        // the session chooses the status.
        if (!body) return sendError(response, 400, "the body is no JSON: " + error);
        const Answer answer = mSession.call(*body);
        sendJson(response, answer.status, answer.body);
    });
    mRouter.Get("/api/panel", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string after =
                request.has_param("after") ? request.get_param_value("after") : std::string();
        Json::Value body(Json::objectValue);
        body["configured"] = mSnapshot.configured();
        std::string error;
        bool busy = false;
        const std::optional<std::string> version = awaitPicture(after, &busy, &error);
        if (busy) body["busy"] = true;
        if (version) {
            body["version"] = *version;
        } else {
            body["error"] = error;
        }
        // A missing picture is still a 200, with "error" in place of "version", whereas /panel.png
        // answers 404 for it.
        sendJson(response, 200, body);
    });
    mRouter.Get("/panel.png", [this](const httplib::Request&, httplib::Response& response) {
        std::string version;
        std::string error;
        // Bytes and version come from the same read, so the header names the picture actually
        // sent.
        std::optional<std::string> bytes = mSnapshot.read(&version, &error);
        if (!bytes) return sendError(response, 404, error);
        response.set_header("X-Panel-Version", version);
        response.set_content(std::move(*bytes), "image/png");
    });
}

std::optional<std::string> ConsoleServer::awaitPicture(const std::string& after, bool* busy,
                                                       std::string* error) {
    if (after.empty()) return mSnapshot.version(error);
    // Counts itself first and looks afterwards, so two requests cannot both take the last place:
    // with 8 waiting, the next one sees 9, steps back and answers at once. Each way out after this
    // must give the place back.
    if (++mPanelWaiters > kMaxPanelWaiters) {
        --mPanelWaiters;
        *busy = true;
        return mSnapshot.version(error);
    }
    const auto deadline = std::chrono::steady_clock::now() + kPanelWait;
    std::optional<std::string> version;
    for (;;) {
        // The count before the look: a picture that lands after it wakes the wait at once.
        const uint64_t seen = mPictureWatch.events();
        // An unreadable picture ends the wait as well, and its error goes to the page at once.
        version = mSnapshot.version(error);
        if (!version || *version != after || mStopped ||
            std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        // Returns on an event or at the deadline. An event that left the version unchanged leads
        // to another turn with the same deadline, so the total wait stays bounded by kPanelWait.
        mPictureWatch.waitPast(seen, deadline);
    }
    --mPanelWaiters;
    return version;
}

int ConsoleServer::bind(int port, std::string* error) {
    // Kept for guard(); it is -1 after a failed bind.
    mPort = mFront.bind(port, error);
    return mPort;
}

bool ConsoleServer::serve() {
    // A stop() that came first counts as a normal end, so the front is not started at all.
    return mStopped || mFront.serve();
}

void ConsoleServer::stop() {
    // Set before the watch is closed, so that a waiter woken by the close sees the flag in
    // awaitPicture and leaves instead of waiting again.
    mStopped = true;
    mPictureWatch.close();
    mFront.stop();
}

}  // namespace console
