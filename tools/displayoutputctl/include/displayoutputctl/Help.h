#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace displayoutputctl {

// The general usage of the tool, with its exit statuses.
std::string usageText();

// The help of one operation or command: its parameters with their meaning, valid values and
// documented ranges, and what it answers. nullopt for a topic that is neither.
std::optional<std::string> helpText(std::string_view topic);

}  // namespace displayoutputctl
