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
    ResultCode,   // 0 done, anything else the failure code
    OutputValue,  // port type in bits 8-15, mode in bits 0-7
    DisplayPortType,
    PixelFormat,
    Dataspace,
    HdcpLevel,
    AuthorizedStatus,
    EnhanceItem,
    LayerMode,
};

// The kinds of an operation's result and parameters, from its guide.
ValueKind resultKind(const Operation& operation);
ValueKind parameterKind(const Operation& operation, size_t index);

bool isEnum(ValueKind kind);
std::string_view enumTypeName(ValueKind kind);

// The enumerator's name from the HIDL types' own toString; nullopt when no enumerator has the
// value (or kind is no enum).
std::optional<std::string> enumName(ValueKind kind, int32_t value);

struct Enumerator {
    std::string name;
    int32_t value = 0;
};

// Every enumerator of an enum kind in declaration order; empty for other kinds.
const std::vector<Enumerator>& enumerators(ValueKind kind);

// The value of the enumerator named name, in any case: "enhance_bright" is ENHANCE_BRIGHT.
std::optional<int32_t> enumValue(ValueKind kind, std::string_view name);

struct OutputValue {
    int32_t portType = 0;
    int32_t mode = 0;
};
OutputValue decodeOutputValue(int32_t value);

// The mode byte that getDisplayOutput carries when the HAL gave no active mode.
inline constexpr int32_t kNoModeByte = 0xff;

}  // namespace displayoutputctl
