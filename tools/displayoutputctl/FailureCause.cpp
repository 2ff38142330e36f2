#include "displayoutputctl/FailureCause.h"

#include "displayoutputctl/FailureCode.h"
#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

constexpr int32_t kServiceRefusal = -1;

Explanation unknownMinusOne() {
    return {"unknown",
            "-1 is the service's own refusal (it has no HAL client, or its rules refuse the "
            "request) or the HAL's -1 passed on; the service's answers could not tell which",
            false};
}

std::optional<int32_t> askInt(Transport& service, const char* operationName, int32_t display) {
    const Operation* operation = findOperation(operationName);
    if (operation == nullptr) return std::nullopt;
    const Reply reply = service.call(operation->code, {{AidlType::Int, display}}, operation->result);
    if (!reply.ok()) return std::nullopt;
    if (const int32_t* v = std::get_if<int32_t>(&reply.value)) return *v;
    if (const bool* b = std::get_if<bool>(&reply.value)) return *b ? 1 : 0;
    return std::nullopt;
}

int32_t argument(const Command& command, size_t index) {
    return index < command.args.size() ? command.args[index].value : 0;
}

}  // namespace

Explanation explainStatus(Transport& service, const Command& command, int32_t code,
                          ServiceFacts* facts, const PropertyReader& readProperty) {
    if (code != kServiceRefusal) {
        const FailureCode failure = describeFailureCode(code);
        const std::string what = failure.name.empty() ? std::to_string(code) + ", a code of its own"
                                                      : failure.name + " (" + failure.meaning + ")";
        return {"hal", "the HAL answered " + what + "; the service passes the HAL's code on", false};
    }
    askHalClient(service, facts);
    if (!facts->halClient) return unknownMinusOne();
    if (!*facts->halClient) {
        return {"noHalClient",
                "the service has no HAL client, as its answers show, so it refuses every call that "
                "needs the HAL",
                true};
    }
    const std::string& name = command.operation->name;
    const int32_t display = argument(command, 0);
    if (name == "setEnhanceComponent" &&
        argument(command, 1) == *enumValue(ValueKind::EnhanceItem, "ENHANCE_SATURATION")) {
        const std::optional<int32_t> blackWhite = askInt(service, "getBlackWhiteMode", display);
        if (!blackWhite) return unknownMinusOne();
        if (*blackWhite != 0) {
            return {"blackWhiteMode",
                    "black-white mode is on and holds saturation at 0 (setBlackWhiteMode " +
                            std::to_string(display) + " false releases it)",
                    true};
        }
    }
    if (name == "setHdmiFullscreen" && knowsTv(facts, readProperty)) {
        return {"tvPlatform", "a TV platform offers no HDMI full screen", true};
    }
    if (name == "setDisplayOutput") {
        const std::optional<int32_t> type = askInt(service, "getDisplayOutputType", display);
        if (!type) return unknownMinusOne();
        const int32_t wanted = (argument(command, 1) >> 8) & 0xff;
        if (*type != wanted) {
            const std::optional<std::string> typeName = enumName(ValueKind::DisplayPortType, *type);
            return {"portType",
                    "the value's port type " + std::to_string(wanted) + " is not display " +
                            std::to_string(display) + "'s (" +
                            (typeName ? *typeName : std::to_string(*type)) + ")",
                    true};
        }
    }
    return {"hal", "the HAL answered -1; the service passes it on, none of its own refusals applies",
            false};
}

std::string explanationMeaning(int32_t code, const Explanation& why) {
    if (why.serviceRefused) return "refused: " + why.reason;
    if (why.cause == "hal") {
        return code == kServiceRefusal ? "failed: the HAL answered -1"
                                       : "failed: " + failureCodeText(code) + ", from the HAL";
    }
    return "failed: " + why.reason;
}

}  // namespace displayoutputctl
