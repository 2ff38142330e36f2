#pragma once

#include <string>
#include <vector>

#include "displayoutputctl/Command.h"
#include "displayoutputctl/OperationCatalog.h"

namespace displayoutputctl {

// Warnings about values that go out as given but that the operation's readers do not take back
// as that value: a negative one that getters answer like a failure code, a -1 that the start-up
// restore takes for "unset", and (host build) values the simulated panel clamps.
std::vector<std::string> readBackWarnings(const Operation& operation,
                                          const std::vector<Argument>& args);

}  // namespace displayoutputctl
