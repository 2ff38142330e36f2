// The client tool's whole command line, without a process or IPC: arbitrary words (and lines on
// standard input) through parsing, and arbitrary replies from a fake service through formatting.
// Checks that a parsed operation carries exactly its parameters, that a call reaches the service
// only with its operation's code, and that any input ends in one of the tool's exit statuses.
// The dump and help paths run too; watch, which never ends by itself, is left out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "displayoutputctl/Command.h"
#include "displayoutputctl/Tool.h"
#include "displayoutputctl/Transport.h"

namespace {

using namespace displayoutputctl;

void check(bool ok) {
    if (!ok) std::abort();
}

// A service that answers each call with whatever the input says.
class FakeTransport : public Transport {
  public:
    explicit FakeTransport(FuzzedDataProvider& in) : mIn(in) {}

    Reply call(uint32_t code, const std::vector<Argument>& args, AidlType result) override {
        if (const Operation* op = findOperation(code)) {
            check(args.size() == op->params.size() && result == op->result);
        }
        Reply reply = answer();
        if (reply.ok()) {
            switch (result) {
                case AidlType::Int:
                    reply.value = mIn.ConsumeIntegral<int32_t>();
                    break;
                case AidlType::Boolean:
                    reply.value = mIn.ConsumeBool();
                    break;
                case AidlType::IntArray: {
                    std::vector<int32_t> list(mIn.ConsumeIntegralInRange<size_t>(0, 8));
                    for (auto& v : list) v = mIn.ConsumeIntegral<int32_t>();
                    reply.value = list;
                    break;
                }
                case AidlType::String:
                    reply.value = mIn.ConsumeRandomLengthString(64);
                    break;
                case AidlType::Void:
                    break;
            }
        }
        return reply;
    }

    Reply callRaw(uint32_t, const std::vector<Argument>&) override {
        Reply reply = answer();
        reply.words.resize(mIn.ConsumeIntegralInRange<size_t>(0, 8));
        for (auto& w : reply.words) w = mIn.ConsumeIntegral<int32_t>();
        return reply;
    }

  private:
    Reply answer() {
        Reply reply;
        if (mIn.ConsumeIntegralInRange<int>(0, 7) == 0)
            reply.transportStatus = mIn.ConsumeIntegral<int32_t>();
        if (mIn.ConsumeIntegralInRange<int>(0, 7) == 0) {
            reply.exception = mIn.ConsumeIntegral<int32_t>();
            reply.errorCode = mIn.ConsumeIntegral<int32_t>();
            reply.message = mIn.ConsumeRandomLengthString(64);
        }
        return reply;
    }

    FuzzedDataProvider& mIn;
};

// Words that the tool knows, so that inputs reach past the first check often.
std::string pickWord(FuzzedDataProvider& in) {
    static const char* const kWords[] = {"getDisplayOutput",
                                         "setDisplayOutputMode",
                                         "debug",
                                         "getSupportModes",
                                         "setSNRConfig",
                                         "call",
                                         "list",
                                         "version",
                                         "help",
                                         "dump",
                                         "--hal",
                                         "__complete",
                                         "setEnhanceComponent",
                                         "ENHANCE_BRIGHT",
                                         "layer_mode_2d",
                                         "--help",
                                         "--json",
                                         "--wait",
                                         "--stdin",
                                         "-",
                                         "0",
                                         "1",
                                         "-1",
                                         "true",
                                         "false",
                                         "0x7fffffff",
                                         "0xffffffff",
                                         "2147483648",
                                         "i32",
                                         "bool"};
    if (in.ConsumeIntegralInRange<int>(0, 2) == 0) return in.ConsumeRandomLengthString(24);
    return in.PickValueInArray(kWords);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> words(in.ConsumeIntegralInRange<size_t>(0, 8));
    for (auto& w : words) w = pickWord(in);

    ParsedCommand parsed = parseCommand(words);
    if (parsed.command && parsed.command->kind == CommandKind::Operation) {
        const Operation* op = parsed.command->operation;
        check(op != nullptr && parsed.command->code == op->code);
        check(parsed.command->args.size() == op->params.size());
    }
    check(parsed.command.has_value() || !parsed.error.problem.empty());

    const std::string input = in.ConsumeRandomLengthString(256);
    // watch runs until interrupted, pausing between rounds: not a bounded run to fuzz.
    for (const std::string& w : words) {
        if (w.find("watch") != std::string::npos) return 0;
    }
    if (input.find("watch") != std::string::npos) return 0;
    std::istringstream stdinText(input);
    std::ostringstream out;
    std::ostringstream err;
    bool connectFails = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    Connector connect = [&](int, int, std::string* error) -> std::unique_ptr<Transport> {
        if (connectFails) {
            *error = "no service";
            return nullptr;
        }
        return std::make_unique<FakeTransport>(in);
    };
    HalDebugFetcher halDebug = [&](std::string* error) -> std::optional<std::string> {
        if (in.ConsumeBool()) {
            *error = "no HAL";
            return std::nullopt;
        }
        return in.ConsumeRandomLengthString(64);
    };
    int status = runTool(words, stdinText, out, err, connect, halDebug);
    check(status == kExitOk || status == kExitFailed || status == kExitUsage ||
          status == kExitRefused);
    return 0;
}
