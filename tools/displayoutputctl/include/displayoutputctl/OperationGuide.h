#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

// How the tool reads an operation's answer: as a status, or as a value that may carry a failure.
enum class ResultRule {
    None,          // void
    Status,        // 0 done; anything else is the failure code (-1 the service's own refusal)
    Value,         // every answer is data
    ValueOrError,  // a negative answer is a failure code, not data
    OutputValue,   // mode byte 0xff: the HAL gave no active mode, the value is no data
    ThreeValues,   // three values; an empty list says the HAL gave none
};

// What a negative answer of a ValueOrError getter is.
enum class NegativeAnswer {
    FailureCode,     // always a failure code: the values are an enum's, none negative
    HalValueOrCode,  // the HAL's value, which may be negative, or its failure code: ambiguous
    KeptOffTv,       // the value the service kept on a non-TV platform; on a TV platform the
                     // HAL's: -1 the service's "no active mode", others as HalValueOrCode
};

struct Range {
    int32_t min = 0;
    int32_t max = 0;
};

struct ParameterGuide {
    std::string_view name;  // as the interface names it
    ValueKind kind = ValueKind::Plain;
    std::string_view meaning;
    // What the system documents; a value outside still goes out, with a warning. Enum kinds are
    // checked against their enumerators instead.
    std::optional<Range> range;
};

struct OperationGuide {
    std::string_view operation;
    std::string_view summary;
    ResultRule rule = ResultRule::Value;
    ValueKind resultKind = ValueKind::Plain;
    std::vector<ParameterGuide> params;
    NegativeAnswer negative = NegativeAnswer::FailureCode;
};

// One entry per operation of the interface, keyed by the generated catalogue's names; a test
// holds the two together.
const std::vector<OperationGuide>& operationGuides();

// Null for a name the guide does not know.
const OperationGuide* guideFor(std::string_view operation);

// "a status: 0 done, anything else the failure code", for help.
std::string_view ruleText(ResultRule rule);

}  // namespace displayoutputctl
