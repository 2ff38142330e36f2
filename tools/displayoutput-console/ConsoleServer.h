#pragma once

#include <httplib.h>
#include <json/value.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "HttpFront.h"
#include "PictureWatch.h"
#include "ServiceSession.h"
#include "SnapshotFile.h"

namespace console {

// The console's HTTP side, on 127.0.0.1 only:
//   GET  /, /console.css, /console.js  the page
//   GET  /api/controls                 the controls (ControlCatalog.h)
//   GET  /api/state[?hal=1]            the state, as displayoutputctl dump --json prints it
//   GET  /api/service                  whether the service answers (ServiceSession::answering)
//   POST /api/call                     one setter (ServiceSession::call)
//   GET  /api/panel[?after=VERSION]    {"configured", "version" | "error"}: the picture's version;
//                                      with after, once it differs from VERSION (or kPanelWait)
//   GET  /panel.png                    the picture; any query is ignored (the page adds the version)
// Requests arrive whole through HttpFront (its limits hold off slow and oversized clients); each
// then passes checkRequest (RequestGuard.h) before it is routed.
class ConsoleServer {
  public:
    static constexpr size_t kMaxBodyBytes = 16 << 10;
    // How long a request for the next picture waits; it is answered as soon as a new picture is
    // in place (PictureWatch). At most kMaxPanelWaiters wait at a time, so that open pages never
    // hold every worker; beyond, the answer comes at once with "busy".
    static constexpr std::chrono::milliseconds kPanelWait{2000};
    static constexpr size_t kMaxPanelWaiters = 8;

    ConsoleServer(ServiceSession& session, SnapshotFile snapshot, FrontLimits limits = {});

    // Binds 127.0.0.1:port, or a free port when port is 0. The port bound, or -1 with *error set.
    int bind(int port, std::string* error);

    // Serves on the bound port until stop(); false when it could not.
    bool serve();
    // Ends serve(), from any thread, also when it has not started listening yet.
    void stop();

  private:
    void addRoutes();
    // The picture's version once it is not after (at once when after is empty), or after
    // kPanelWait, or at a stop.
    std::optional<std::string> awaitPicture(const std::string& after, bool* busy,
                                            std::string* error);
    httplib::Server::HandlerResponse guard(const httplib::Request& request,
                                           httplib::Response& response);

    // The HTTP library's routing and answers, for requests that HttpFront has read.
    class Router : public httplib::Server {
      public:
        bool serveRequest(httplib::Stream& stream);
    };

    ServiceSession& mSession;
    const SnapshotFile mSnapshot;
    const Json::Value mControls;
    PictureWatch mPictureWatch;
    std::atomic<size_t> mPanelWaiters{0};
    Router mRouter;
    HttpFront mFront;
    int mPort = -1;
    std::atomic<bool> mStopped{false};
};

}  // namespace console
