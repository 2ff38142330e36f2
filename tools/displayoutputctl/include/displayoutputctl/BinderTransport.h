#pragma once

#include <android/binder_auto_utils.h>

#include <memory>
#include <string>

#include "displayoutputctl/ServiceRegistry.h"
#include "displayoutputctl/Transport.h"

namespace displayoutputctl {

// The service reached through the binder service manager. Written against the NDK binder API, so
// the same code serves the device build and the host stand-in.
class BinderTransport : public Transport {
  public:
    // Each call waits at most timeoutMs for its reply.
    BinderTransport(ndk::SpAIBinder binder, int timeoutMs)
        : mBinder(std::move(binder)), mTimeoutMs(timeoutMs) {}

    Reply call(uint32_t code, const std::vector<Argument>& args, AidlType result) override;
    Reply callRaw(uint32_t code, const std::vector<Argument>& args) override;

  private:
    binder_status_t transact(uint32_t code, const std::vector<Argument>& args,
                             ndk::ScopedAParcel* reply);

    ndk::SpAIBinder mBinder;
    int mTimeoutMs;
};

// Looks the service up, checking again until waitMs have passed; never waits longer. Null with
// *error set when it is not there or is no IDisplayOutputManager; never creates a registry. A call
// that gets no reply within timeoutMs fails with STATUS_TIMED_OUT.
std::unique_ptr<Transport> connectToService(int waitMs, int timeoutMs, std::string* error);

// Why the service was not found: the one place that words it, naming the registry searched.
std::string serviceNotFound(const std::string& name, int waitMs, const ServiceRegistry& registry);

}  // namespace displayoutputctl
