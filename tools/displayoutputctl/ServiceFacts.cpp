#include "displayoutputctl/ServiceFacts.h"

#include <android-base/properties.h>

#include <vector>

#include "displayoutputctl/OperationCatalog.h"

namespace displayoutputctl {

namespace {

constexpr char kPlatformProperty[] = "ro.build.characteristics";

// The answer of operationName with args; nullopt when the call does not go through.
std::optional<Reply> ask(Transport& service, const char* operationName,
                         const std::vector<Argument>& args) {
    const Operation* operation = findOperation(operationName);
    if (operation == nullptr) return std::nullopt;
    Reply reply = service.call(operation->code, args, operation->result);
    if (!reply.ok()) return std::nullopt;
    return reply;
}

}  // namespace

bool isTvCharacteristics(const std::string& characteristics) {
    return characteristics == "tv" || characteristics == "tavrin";
}

std::string readSystemProperty(const PropertyReader& readProperty, const std::string& key) {
    return readProperty ? readProperty(key) : android::base::GetProperty(key, "");
}

bool knowsTv(ServiceFacts* facts, const PropertyReader& readProperty) {
    if (!facts->tv) {
        facts->tv = isTvCharacteristics(readSystemProperty(readProperty, kPlatformProperty));
    }
    return *facts->tv;
}

void askHalClient(Transport& service, ServiceFacts* facts) {
    if (facts->halClient) return;
    const Argument display0{AidlType::Int, 0};
    struct Probe {
        const char* operation;
        std::vector<Argument> args;
        // What a service without a HAL client answers, as it reads in the evidence.
        std::variant<int32_t, bool> without;
        const char* shown;
    };
    const Probe probes[] = {
            {"getDisplayOutputType", {display0}, 0, "display 0 has port type 0"},
            {"getDisplayOutput", {display0}, 0x00ff, "no active mode"},
            {"getHdmiNativeMode", {display0}, -1, "HDMI native mode -1"},
            {"getConnectedHdcpLevel", {}, 0, "HDCP_UNKNOWN"},
            {"getAuthorizedStatus", {}, 0, "authorization ERROR"},
            {"supportedSNRSetting", {display0}, false, "no noise reduction"},
    };
    std::string evidence;
    for (const Probe& probe : probes) {
        const std::optional<Reply> reply = ask(service, probe.operation, probe.args);
        if (!reply) return;
        const int32_t* number = std::get_if<int32_t>(&reply->value);
        const bool* flag = std::get_if<bool>(&reply->value);
        const bool same = (number && std::holds_alternative<int32_t>(probe.without) &&
                           *number == std::get<int32_t>(probe.without)) ||
                          (flag && std::holds_alternative<bool>(probe.without) &&
                           *flag == std::get<bool>(probe.without));
        if (!same) {
            facts->halClient = true;
            return;
        }
        evidence += (evidence.empty() ? "" : ", ") + std::string(probe.shown);
    }
    const std::optional<Reply> modes =
            ask(service, "getSupportModes", {display0, Argument{AidlType::Int, 0}});
    if (!modes) return;
    const auto* list = std::get_if<std::vector<int32_t>>(&modes->value);
    if (list == nullptr || !list->empty()) {
        facts->halClient = true;
        return;
    }
    facts->halClient = false;
    facts->noHalEvidence = evidence + ", no supported modes";
}

}  // namespace displayoutputctl
