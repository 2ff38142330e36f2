#pragma once

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

#include "displayoutputctl/ServiceFacts.h"

namespace displayoutputctl {

// A setting the service writes to a system property, and what a start of the service does with
// it. The one table of the tool: `persisted`, `help OPERATION` and `dump` read it.
struct PersistedSetting {
    std::string_view setting;    // "ENHANCE_BRIGHT", "colour temperature"
    std::string_view operation;  // its setter
    std::string_view key;        // the property
    bool enhanceItem = false;    // stored only on a non-TV platform, and only once the HAL accepts
    std::string_view stored;     // when the setter writes the property
    std::string_view atStart;    // what a start on a non-TV platform does with it; empty: nothing
};

// A setting that no property keeps.
struct UnkeptSetting {
    std::string_view setting;
    std::string_view operation;
    bool tvHal = false;  // on a TV platform the HAL holds it rather than the service
};

const std::vector<PersistedSetting>& persistedSettings();
const std::vector<UnkeptSetting>& unkeptSettings();

// The settings whose value a start brings back on the platform: none on a TV platform.
std::vector<std::string> restoredSettings(bool tv);

// What outlasts a restart on the platform, as `displayoutputctl persisted` prints it; its first
// line names the restored settings. readProperty gives each key's current value.
std::string persistedText(bool tv, const PropertyReader& readProperty);
Json::Value persistedJson(bool tv, const PropertyReader& readProperty);

// For `help OPERATION`: what of the operation outlasts a restart, one sentence per platform;
// empty for an operation that sets nothing kept.
std::vector<std::string> persistenceHelp(std::string_view operation);

// What a start does with a setting on the platform, e.g. "sent to the HAL again (50 when unset)".
std::string atStartText(const PersistedSetting& setting, bool tv);

}  // namespace displayoutputctl
