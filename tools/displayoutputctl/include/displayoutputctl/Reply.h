#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace displayoutputctl {

// What one transaction brought back.
struct Reply {
    // The transaction's own binder_status_t; nothing below is valid unless it is 0.
    int32_t transportStatus = 0;
    // From the reply's status header: the exception code, the status or service-specific code it
    // carries, and its message.
    int32_t exception = 0;
    int32_t errorCode = 0;
    std::string message;
    // The typed result of a named operation; monostate for void.
    std::variant<std::monostate, int32_t, bool, std::vector<int32_t>, std::string> value;
    // Every int32 word of the reply, for the raw form.
    std::vector<int32_t> words;

    bool ok() const { return transportStatus == 0 && exception == 0; }
};

}  // namespace displayoutputctl
