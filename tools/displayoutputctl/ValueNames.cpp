#include "displayoutputctl/ValueNames.h"

#include <vendor/display/config/1.0/types.h>

namespace displayoutputctl {

namespace {

namespace hal = ::vendor::display::config::V1_0;

constexpr int kResult = ValueAnnotation::kResult;

std::optional<ValueKind> annotated(std::string_view operation, int index) {
    for (const ValueAnnotation& a : valueAnnotations()) {
        if (a.operation == operation && a.index == index) return a.kind;
    }
    return std::nullopt;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// toString gives the enumerator's name, else the value in hex ("0x9", or "0" for zero).
std::optional<std::string> named(std::string text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return std::nullopt;
    return text;
}

}  // namespace

// Keyed by the names of the generated description; a test checks them against it.
const std::vector<ValueAnnotation>& valueAnnotations() {
    static const std::vector<ValueAnnotation> annotations = {
            {"getDisplayOutput", kResult, ValueKind::OutputValue},
            {"setDisplayOutput", 1, ValueKind::OutputValue},
            {"getDisplayOutputType", kResult, ValueKind::DisplayPortType},
            {"getDisplayOutputPixelFormat", kResult, ValueKind::PixelFormat},
            {"setDisplayOutputPixelFormat", 1, ValueKind::PixelFormat},
            {"getDisplayOutputDataspaceMode", kResult, ValueKind::Dataspace},
            {"setDisplayOutputDataspaceMode", 1, ValueKind::Dataspace},
            {"getEnhanceComponent", 1, ValueKind::EnhanceItem},
            {"setEnhanceComponent", 1, ValueKind::EnhanceItem},
            {"getConnectedHdcpLevel", kResult, ValueKind::HdcpLevel},
            {"getAuthorizedStatus", kResult, ValueKind::AuthorizedStatus},
    };
    return annotations;
}

ValueKind resultKind(const Operation& operation) {
    if (std::optional<ValueKind> kind = annotated(operation.name, kResult)) return *kind;
    // Setters and configHdcp answer a result code; a setter answering a list would not.
    if (operation.result == AidlType::Int &&
        (startsWith(operation.name, "set") || startsWith(operation.name, "config"))) {
        return ValueKind::ResultCode;
    }
    return ValueKind::Plain;
}

ValueKind parameterKind(const Operation& operation, size_t index) {
    return annotated(operation.name, static_cast<int>(index)).value_or(ValueKind::Plain);
}

bool isEnum(ValueKind kind) {
    return !enumTypeName(kind).empty();
}

std::string_view enumTypeName(ValueKind kind) {
    switch (kind) {
        case ValueKind::DisplayPortType:
            return "DisplayPortType";
        case ValueKind::PixelFormat:
            return "PixelFormat";
        case ValueKind::Dataspace:
            return "Dataspace";
        case ValueKind::HdcpLevel:
            return "HdcpLevel";
        case ValueKind::AuthorizedStatus:
            return "AuthorizedStatus";
        case ValueKind::EnhanceItem:
            return "EnhanceItem";
        case ValueKind::Plain:
        case ValueKind::ResultCode:
        case ValueKind::OutputValue:
            break;
    }
    return {};
}

std::optional<std::string> enumName(ValueKind kind, int32_t value) {
    switch (kind) {
        case ValueKind::DisplayPortType:
            return named(hal::toString(static_cast<hal::DisplayPortType>(value)));
        case ValueKind::PixelFormat:
            return named(hal::toString(static_cast<hal::PixelFormat>(value)));
        case ValueKind::Dataspace:
            return named(hal::toString(static_cast<hal::Dataspace>(value)));
        case ValueKind::HdcpLevel:
            return named(hal::toString(static_cast<hal::HdcpLevel>(static_cast<uint32_t>(value))));
        case ValueKind::AuthorizedStatus:
            return named(hal::toString(static_cast<hal::AuthorizedStatus>(value)));
        case ValueKind::EnhanceItem:
            return named(hal::toString(static_cast<hal::EnhanceItem>(value)));
        case ValueKind::Plain:
        case ValueKind::ResultCode:
        case ValueKind::OutputValue:
            break;
    }
    return std::nullopt;
}

std::string_view resultCodeMeaning(int32_t code) {
    if (code == 0) return "ok";
    if (code == -1) return "refused or no HAL";
    return "HAL result";
}

OutputValue decodeOutputValue(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<int32_t>((bits >> 8) & 0xff), static_cast<int32_t>(bits & 0xff)};
}

}  // namespace displayoutputctl
