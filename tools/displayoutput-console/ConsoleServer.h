#pragma once

#include <httplib.h>
#include <json/value.h>

#include <atomic>
#include <string>

#include "ServiceSession.h"
#include "SnapshotFile.h"

namespace console {

// The console's HTTP side, on 127.0.0.1 only:
//   GET  /, /console.css, /console.js  the page
//   GET  /api/controls                 the controls (ControlCatalog.h)
//   GET  /api/state[?hal=1]            the state, as displayoutputctl dump --json prints it
//   POST /api/call                     one setter (ServiceSession::call)
//   GET  /api/panel                    {"configured", "version" | "error"}: the picture's version
//   GET  /panel.png                    the picture; any query is ignored (the page adds the version)
// Every request first passes checkRequest (RequestGuard.h).
class ConsoleServer {
  public:
    static constexpr size_t kMaxBodyBytes = 16 << 10;

    ConsoleServer(ServiceSession& session, SnapshotFile snapshot);

    // Binds 127.0.0.1:port, or a free port when port is 0. The port bound, or -1 with *error set.
    int bind(int port, std::string* error);

    // Serves on the bound port until stop(); false when it could not.
    bool serve();
    // Ends serve(), from any thread, also when it has not started listening yet; returns once
    // it has ended.
    void stop();

  private:
    void addRoutes();
    httplib::Server::HandlerResponse guard(const httplib::Request& request,
                                           httplib::Response& response);

    ServiceSession& mSession;
    const SnapshotFile mSnapshot;
    const Json::Value mControls;
    httplib::Server mServer;
    int mPort = -1;
    std::atomic<bool> mServing{false};
    std::atomic<bool> mStopped{false};
};

}  // namespace console
