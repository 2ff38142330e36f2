// A request to the browser console without a socket: arbitrary Host, Origin, Content-Type and
// Sec-Fetch-Site headers through the request guard, and an arbitrary body through the JSON reader
// and the service session, over a fake service whose answers the input chooses. Checks that a
// refusal always says why, and that a call reaches the service only as a setter of the
// catalogue with exactly its parameters.
#include <fuzzer/FuzzedDataProvider.h>
#include <json/reader.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ControlCatalog.h"
#include "RequestGuard.h"
#include "ServiceSession.h"
#include "displayoutputctl/OperationCatalog.h"

namespace {

using namespace displayoutputctl;

void check(bool ok) {
    if (!ok) std::abort();
}

class FakeTransport : public Transport {
  public:
    explicit FakeTransport(FuzzedDataProvider& in) : mIn(in) {}

    Reply call(uint32_t code, const std::vector<Argument>& args, AidlType result) override {
        const Operation* operation = findOperation(code);
        check(operation != nullptr && console::isSetter(*operation) &&
              args.size() == operation->params.size() && result == operation->result);
        Reply reply;
        if (mIn.ConsumeBool()) {
            reply.transportStatus = mIn.ConsumeIntegral<int32_t>();
        } else if (result == AidlType::Int) {
            reply.value = mIn.ConsumeIntegral<int32_t>();
        }
        return reply;
    }

    Reply callRaw(uint32_t, const std::vector<Argument>&) override { return {}; }

  private:
    FuzzedDataProvider& mIn;
};

std::optional<std::string> maybeHeader(FuzzedDataProvider& in) {
    if (!in.ConsumeBool()) return std::nullopt;
    return in.ConsumeRandomLengthString(64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    console::RequestFacts facts;
    facts.method = in.PickValueInArray({"GET", "HEAD", "POST", "PUT", "OPTIONS"});
    facts.host = maybeHeader(in);
    facts.origin = maybeHeader(in);
    facts.contentType = maybeHeader(in);
    facts.fetchSite = maybeHeader(in);
    facts.repeated = in.ConsumeBool();
    const console::GuardVerdict verdict = console::checkRequest(facts, 8123);
    check((verdict.status == 0) == verdict.reason.empty());
    check(verdict.status == 0 || (verdict.status >= 400 && verdict.status < 500));

    const std::string body = in.ConsumeRandomLengthString(4096);
    Json::Value request;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(body.data(), body.data() + body.size(), &request, &errors)) return 0;
    console::ServiceSession session(
            [&in](int, int, std::string* error) -> std::unique_ptr<Transport> {
                if (in.ConsumeBool()) {
                    *error = "no service";
                    return nullptr;
                }
                return std::make_unique<FakeTransport>(in);
            },
            0);
    const console::Answer answer = session.call(request);
    check(answer.body.isObject() && answer.body.isMember("ok"));
    check(answer.status == 200 || answer.status == 400 || answer.status == 502 ||
          answer.status == 503);
    return 0;
}
