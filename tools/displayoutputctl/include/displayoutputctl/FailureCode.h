#pragma once

#include <cstdint>
#include <string>

namespace displayoutputctl {

// What a failure code of the service or the HAL says: -1 is the service's own refusal, negative
// errno values (the sample HAL's -19, -22, -95, ...) have their names, anything else is the HAL's
// own code.
struct FailureCode {
    std::string name;     // "EINVAL", or empty
    std::string meaning;  // "Invalid argument", "no HAL or HAL refused"
};

FailureCode describeFailureCode(int32_t code);

// What follows the code itself: "EINVAL, Invalid argument", "no HAL or HAL refused".
std::string failureCodeText(int32_t code);

}  // namespace displayoutputctl
