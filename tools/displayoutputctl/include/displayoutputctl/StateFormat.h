#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace displayoutputctl {

// A state that collectState (StateDump.h) read, as `displayoutputctl dump` prints it. With
// previous, the state of the round before, each item whose value changed is marked with * and
// shows its old value.
std::string formatState(const Json::Value& state, const Json::Value* previous = nullptr);

// "<section id>/<item key>" of every item whose value differs from previous.
std::vector<std::string> changedItems(const Json::Value& state, const Json::Value& previous);

}  // namespace displayoutputctl
