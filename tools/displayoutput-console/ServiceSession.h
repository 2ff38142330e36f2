#pragma once

#include <json/value.h>

#include <memory>
#include <mutex>
#include <string>

#include "displayoutputctl/ServiceFacts.h"
#include "displayoutputctl/Transport.h"

namespace console {

// An answer for the page: its HTTP status and its JSON body.
struct Answer {
    int status = 200;
    Json::Value body;
};

// The console's link to the display output service, shared by the request threads: one call at
// a time, as the service serves them anyway. It connects on first use and again after a
// transaction failed (the service was restarted), waiting at most waitMs each time.
class ServiceSession {
  public:
    ServiceSession(displayoutputctl::Connector connect, int waitMs,
                   displayoutputctl::HalDebugFetcher halDebug = {});

    // The whole state as `displayoutputctl dump --json` prints it (with the HAL's own text when
    // withHal), or {"ok": false, "error", "sections": []} when the service cannot be reached.
    Json::Value state(bool withHal);

    // One setter from a request body {"operation": NAME, "args": [...]}, the arguments as
    // displayoutputctl takes them (numbers, booleans, enum names, "0x" hex text). Answers what
    // `displayoutputctl --json NAME ARGS...` prints, plus "warnings" for values outside what
    // the system documents and "reason" for a refusal's cause: 200 for an answered call (its "ok"
    // tells whether it succeeded), 400 for bad input, 502 for a failed transaction, 503 when there
    // is no service. Texts are the tool's without what only fits its command line (usage lines,
    // flag names).
    Answer call(const Json::Value& request);

    // Whether the service answers now, by its cheapest call: {"ok": true} or {"ok": false,
    // "error"}. The page's header asks every second.
    Json::Value answering();

  private:
    displayoutputctl::Transport* transport(std::string* error);

    const displayoutputctl::Connector mConnect;
    const int mWaitMs;
    const displayoutputctl::HalDebugFetcher mHalDebug;
    std::mutex mMutex;
    std::unique_ptr<displayoutputctl::Transport> mTransport;
    // What explains the answers of the service behind mTransport; learned anew with each one.
    displayoutputctl::ServiceFacts mFacts;
};

}  // namespace console
