/*
 * Answers the page, its JSON interface and the panel picture over HTTP. The constructor sets up
 * the socket options, the guard and the routes; bind must then come before serve, as it records
 * the port that both serve and the guard need. serve blocks until stop is called from another
 * thread. A request goes through guard first, and its handler then draws on the embedded files,
 * the control catalogue, the ServiceSession or the SnapshotFile. Handlers can run at the same
 * time, so they change no plain member of this class.
 */
#include "ConsoleServer.h"

#include <android-base/logging.h>
#include <json/reader.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "ControlCatalog.h"
#include "RequestGuard.h"
#include "WebAssets.h"
#include "displayoutputctl/JsonText.h"
#include "displayoutputctl/Quote.h"

namespace console {

namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr char kJson[] = "application/json";

// Nothing on the page comes from anywhere but the console, nothing frames it, and no other
// origin may use its answers, even as a plain image.
const httplib::Headers& securityHeaders() {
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

// Writes the same two fields as refusal in ServiceSession.cpp, so a client reads both kinds of
// error alike.
void sendError(httplib::Response& response, int status, const std::string& error) {
    Json::Value body(Json::objectValue);
    body["ok"] = false;
    body["error"] = error;
    sendJson(response, status, body);
}

// Gives a value only when the header came exactly once. *repeated is set but never cleared, so one
// flag can gather the result of several calls: two Host headers give nullopt and leave it true
// whatever the later headers hold.
std::optional<std::string> header(const httplib::Request& request, const char* name,
                                  bool* repeated) {
    const size_t count = request.get_header_value_count(name);
    if (count > 1) *repeated = true;
    if (count != 1) return std::nullopt;
    return request.get_header_value(name);
}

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

// session is kept by reference and must outlive the server. The catalogue is built once here,
// since it depends on the operation tables and not on what the service answers.
ConsoleServer::ConsoleServer(ServiceSession& session, SnapshotFile snapshot)
    : mSession(session), mSnapshot(std::move(snapshot)), mControls(controlCatalog()) {
    // Only SO_REUSEADDR, for a quick restart: httplib's default adds SO_REUSEPORT, which would
    // let a second process bind the same port and take a share of the connections.
    mServer.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // As defaults these headers also go on refusals and errors, so no handler has to add them.
    mServer.set_default_headers(securityHeaders());
    // Small answers go out at once rather than waiting for the client's delayed ACK.
    mServer.set_tcp_nodelay(true);
    mServer.set_payload_max_length(kMaxBodyBytes);
    mServer.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                return guard(request, response);
            });
    // httplib calls this for every error status, including those the handlers set themselves. An
    // answer that already has a body keeps it: a missing picture's 404 still tells its own reason,
    // while an unknown path, which has no body, gets "no such page".
    mServer.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) {
            sendError(response, response.status,
                      response.status == 404 ? "no such page" : "request not served");
        }
    });
    addRoutes();
}

// Unhandled hands the request on to the routes; Handled ends it with the refusal written here. The
// Host check compares with mPort, so the port must be known before the first request arrives.
httplib::Server::HandlerResponse ConsoleServer::guard(const httplib::Request& request,
                                                      httplib::Response& response) {
    RequestFacts facts;
    facts.method = request.method;
    // An absent header stays nullopt rather than becoming an empty string, because checkRequest
    // lets a missing Origin pass but not an empty one.
    facts.host = header(request, "Host", &facts.repeated);
    facts.origin = header(request, "Origin", &facts.repeated);
    facts.contentType = header(request, "Content-Type", &facts.repeated);
    facts.fetchSite = header(request, "Sec-Fetch-Site", &facts.repeated);
    const GuardVerdict verdict = checkRequest(facts, mPort);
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
        // The handler keeps its own copy of path, as it runs long after this loop has ended.
        // index.html is registered under its own name and under "/".
        const std::string path = "/" + std::string(file.name);
        auto serve = [path](const httplib::Request&, httplib::Response& response) {
            const std::optional<WebAsset> asset = webAsset(path);
            response.set_content(std::string(asset->bytes), std::string(asset->contentType).c_str());
        };
        mServer.Get(path, serve);
        if (file.name == "index.html") mServer.Get("/", serve);
    }
    mServer.Get("/api/controls", [this](const httplib::Request&, httplib::Response& response) {
        sendJson(response, 200, mControls);
    });
    mServer.Get("/api/state", [this](const httplib::Request& request, httplib::Response& response) {
        const bool withHal = request.has_param("hal") && request.get_param_value("hal") == "1";
        // The status is 200 even when the service cannot be reached; the body then carries "ok":
        // false and the error.
        sendJson(response, 200, mSession.state(withHal));
    });
    mServer.Post("/api/call", [this](const httplib::Request& request, httplib::Response& response) {
        std::string error;
        // Only the JSON syntax is checked here. A well-formed body of the wrong shape is refused
        // by ServiceSession::call, whose status is passed on.
        const std::optional<Json::Value> body = parseBody(request.body, &error);
        if (!body) return sendError(response, 400, "the body is no JSON: " + error);
        const Answer answer = mSession.call(*body);
        sendJson(response, answer.status, answer.body);
    });
    mServer.Get("/api/panel", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string after =
                request.has_param("after") ? request.get_param_value("after") : std::string();
        Json::Value body(Json::objectValue);
        body["configured"] = mSnapshot.configured();
        std::string error;
        // Having no picture is a normal answer here, status 200 with "error" in place of
        // "version"; /panel.png answers 404 for it.
        const std::optional<std::string> version = awaitPicture(after, &error);
        if (version) {
            body["version"] = *version;
        } else {
            body["error"] = error;
        }
        sendJson(response, 200, body);
    });
    mServer.Get("/panel.png", [this](const httplib::Request&, httplib::Response& response) {
        std::string version;
        std::string error;
        // The version comes from the same read as the bytes. Asking for it in a separate call
        // could pair these bytes with the version of a newer picture.
        std::optional<std::string> bytes = mSnapshot.read(&version, &error);
        if (!bytes) return sendError(response, 404, error);
        response.set_header("X-Panel-Version", version);
        response.set_content(std::move(*bytes), "image/png");
    });
}

std::optional<std::string> ConsoleServer::awaitPicture(const std::string& after,
                                                       std::string* error) {
    // The steady clock keeps the wait at its length when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + kPanelWait;
    for (;;) {
        std::optional<std::string> version = mSnapshot.version(error);
        // A missing picture returns at once with *error set rather than waiting for one to appear.
        // An unchanged version is looked at again every 10 ms and, after 2000 ms, returned as it
        // is, so the caller must compare it with after. Checking mStopped on each round keeps a
        // waiting request from holding up stop for more than about one poll.
        if (after.empty() || !version || *version != after || mStopped ||
            std::chrono::steady_clock::now() >= deadline) {
            return version;
        }
        std::this_thread::sleep_for(kPanelPoll);
    }
}

int ConsoleServer::bind(int port, std::string* error) {
    const bool bound = port == 0 ? (mPort = mServer.bind_to_any_port(kLoopback)) > 0
                                 : mServer.bind_to_port(kLoopback, mPort = port);
    if (!bound) {
        *error = "cannot listen on " + std::string(kLoopback) + ":" +
                 (port == 0 ? std::string("any port") : std::to_string(port));
        mPort = -1;
    }
    return mPort;
}

bool ConsoleServer::serve() {
    // mServing is set before mStopped is read, while stop sets mStopped before it reads mServing.
    // Whichever way the two threads interleave, either serve sees the stop and does not listen, or
    // stop sees serve running and waits for it. Swapping the order on either side would let a stop
    // be missed.
    mServing = true;
    const bool served = !mStopped && mPort > 0 && mServer.listen_after_bind();
    mServing = false;
    // An end that stop asked for counts as success, even when listening never began.
    return served || mStopped;
}

// mStopped is never cleared, so a stopped server cannot be started again: a later serve returns
// true at once. Without a running serve this returns immediately.
void ConsoleServer::stop() {
    mStopped = true;
    // The server only stops once it runs: a stop that came before it did is repeated.
    while (mServing) {
        if (mServer.is_running()) mServer.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace console
