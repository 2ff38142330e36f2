#pragma once

#include <functional>
#include <optional>
#include <string>

#include "displayoutputctl/Transport.h"

namespace displayoutputctl {

using PropertyReader = std::function<std::string(const std::string& key)>;

// What the tool learned about the running service beyond single answers, to explain them. Each
// part is asked for at most once per session; nullopt means not asked yet, or the answers could
// not be had.
struct ServiceFacts {
    std::optional<bool> tv;
    std::optional<bool> halClient;
    // The answers that showed the service has no HAL client, for saying so.
    std::string noHalEvidence;
};

// The platform as the service decides it at start: ro.build.characteristics "tv" or "tavrin".
bool isTvCharacteristics(const std::string& characteristics);

// The system property as the service reads it; readProperty when set.
std::string readSystemProperty(const PropertyReader& readProperty, const std::string& key);

// Fills facts->tv from the property, once.
bool knowsTv(ServiceFacts* facts, const PropertyReader& readProperty);

// Fills facts->halClient (and the evidence) from getters whose answers a service without a HAL
// client fixes (port type 0, no active mode, no modes, HDMI native mode -1, HDCP_UNKNOWN,
// authorization ERROR); any other answer shows a HAL client. Leaves it unset when a call fails.
void askHalClient(Transport& service, ServiceFacts* facts);

}  // namespace displayoutputctl
