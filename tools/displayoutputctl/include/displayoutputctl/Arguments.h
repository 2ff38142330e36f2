#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace displayoutputctl {

// A signed 32-bit integer: decimal with an optional sign, or "0x" hex up to 0xffffffff taken as a
// 32-bit pattern (so 0xffffffff is -1). On failure *error names the problem.
std::optional<int32_t> parseInt32(std::string_view text, std::string* error);

// true, false, 1 or 0.
std::optional<bool> parseBool(std::string_view text, std::string* error);

// A transaction code: a number from 1 (FIRST_CALL_TRANSACTION) to 0xffffff (LAST_CALL_TRANSACTION).
std::optional<uint32_t> parseTransactionCode(std::string_view text, std::string* error);

// Splits a line at blanks and tabs; an empty line gives no words.
std::vector<std::string> splitWords(std::string_view line);

}  // namespace displayoutputctl
