#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "displayoutputctl/OperationCatalog.h"

namespace displayoutputctl {

// How a value of an operation reads for a person.
enum class ValueKind {
    Plain,
    ResultCode,   // 0 ok, -1 refused or no HAL, else the HAL's result
    OutputValue,  // port type in bits 8-15, mode in bits 0-7
    DisplayPortType,
    PixelFormat,
    Dataspace,
    HdcpLevel,
    AuthorizedStatus,
    EnhanceItem,
};

// Which value of which operation carries a meaning beyond a plain number.
struct ValueAnnotation {
    static constexpr int kResult = -1;
    std::string_view operation;
    int index;  // parameter index, or kResult
    ValueKind kind;
};
const std::vector<ValueAnnotation>& valueAnnotations();

ValueKind resultKind(const Operation& operation);
ValueKind parameterKind(const Operation& operation, size_t index);

bool isEnum(ValueKind kind);
std::string_view enumTypeName(ValueKind kind);

// The enumerator's name from the HIDL types' own toString; nullopt when no enumerator has the
// value (or kind is no enum).
std::optional<std::string> enumName(ValueKind kind, int32_t value);

std::string_view resultCodeMeaning(int32_t code);

struct OutputValue {
    int32_t portType = 0;
    int32_t mode = 0;
};
OutputValue decodeOutputValue(int32_t value);

}  // namespace displayoutputctl
