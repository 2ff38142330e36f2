#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace displayoutputctl {

// value as compact JSON on one line (no newline): control bytes and bytes that are no valid UTF-8
// are escaped, so the line holds whatever the strings in it held.
std::string jsonLine(const Json::Value& value);

// A JSON string literal of text, escaped as in jsonLine.
std::string jsonQuoted(std::string_view text);

}  // namespace displayoutputctl
