/*
 * Translates between raw int32_t values and the enumerator names of the vendor display config HAL,
 * in both directions. The guide entry of an operation gives its result and parameters a ValueKind,
 * and that kind selects the HAL enum to use. Names for printing and for lookup both come from the
 * HAL's own toString, so a printed name can be typed back in. The switches over ValueKind must
 * agree: a new enum kind needs a case in the type name, the value name and the enumerator list.
 */
#include "displayoutputctl/ValueNames.h"

#include <hidl/HidlSupport.h>
#include <vendor/display/config/1.0/types.h>

#include "displayoutputctl/OperationGuide.h"

namespace displayoutputctl {

namespace {

namespace hal = ::vendor::display::config::V1_0;

// toString gives the enumerator's name, else the value in hex ("0x9", or "0" for zero).
std::optional<std::string> named(std::string text) {
    // An identifier cannot start with a digit, so a leading digit means that toString found no
    // enumerator: "0x9" becomes nullopt.
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return std::nullopt;
    return text;
}

template <typename E>
std::vector<Enumerator> listOf() {
    std::vector<Enumerator> list;
    for (E value : ::android::hardware::hidl_enum_range<E>()) {
        // Stored as int32_t whatever the enum's underlying type is, the same form that enumName
        // accepts.
        list.push_back({hal::toString(value), static_cast<int32_t>(value)});
    }
    return list;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // Also keeps b[i] in range in the loop below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, so the result does not depend on the locale.
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

ValueKind resultKind(const Operation& operation) {
    const OperationGuide* guide = guideFor(operation.name);
    // An operation without a guide is treated as Plain, which shows no names.
    return guide ? guide->resultKind : ValueKind::Plain;
}

ValueKind parameterKind(const Operation& operation, size_t index) {
    const OperationGuide* guide = guideFor(operation.name);
    // A guide may describe fewer parameters than are asked about; the rest count as Plain.
    if (guide == nullptr || index >= guide->params.size()) return ValueKind::Plain;
    return guide->params[index].kind;
}

bool isEnum(ValueKind kind) {
    // enumTypeName is the one place that decides this: a kind with no type name there is not an
    // enum, even if the other switches handle it.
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
        case ValueKind::LayerMode:
            return "LayerMode";
        // These kinds are listed instead of using a default, so a compiler can point out a kind
        // that was forgotten.
        case ValueKind::Plain:
        case ValueKind::ResultCode:
        case ValueKind::OutputValue:
            break;
    }
    return {};
}

// Gives nullopt both for a kind without an enum and for a value that its enum does not name, so
// callers need their own way to show the number.
std::optional<std::string> enumName(ValueKind kind, int32_t value) {
    switch (kind) {
        case ValueKind::DisplayPortType:
            return named(hal::toString(static_cast<hal::DisplayPortType>(value)));
        case ValueKind::PixelFormat:
            return named(hal::toString(static_cast<hal::PixelFormat>(value)));
        case ValueKind::Dataspace:
            return named(hal::toString(static_cast<hal::Dataspace>(value)));
        case ValueKind::HdcpLevel:
            // A negative value is first turned into its unsigned bit pattern, so -1 is looked up
            // as 0xffffffff.
            return named(hal::toString(static_cast<hal::HdcpLevel>(static_cast<uint32_t>(value))));
        case ValueKind::AuthorizedStatus:
            return named(hal::toString(static_cast<hal::AuthorizedStatus>(value)));
        case ValueKind::EnhanceItem:
            return named(hal::toString(static_cast<hal::EnhanceItem>(value)));
        case ValueKind::LayerMode:
            return named(hal::toString(static_cast<hal::LayerMode>(value)));
        case ValueKind::Plain:
        case ValueKind::ResultCode:
        case ValueKind::OutputValue:
            break;
    }
    return std::nullopt;
}

const std::vector<Enumerator>& enumerators(ValueKind kind) {
    // The lists are built on the first call, whichever kind it asks for, and live until the
    // program ends, so the returned reference stays valid.
    static const std::vector<Enumerator> none;
    static const std::vector<Enumerator> portTypes = listOf<hal::DisplayPortType>();
    static const std::vector<Enumerator> pixelFormats = listOf<hal::PixelFormat>();
    static const std::vector<Enumerator> dataspaces = listOf<hal::Dataspace>();
    static const std::vector<Enumerator> hdcpLevels = listOf<hal::HdcpLevel>();
    static const std::vector<Enumerator> authorized = listOf<hal::AuthorizedStatus>();
    static const std::vector<Enumerator> enhanceItems = listOf<hal::EnhanceItem>();
    static const std::vector<Enumerator> layerModes = listOf<hal::LayerMode>();
    switch (kind) {
        case ValueKind::DisplayPortType:
            return portTypes;
        case ValueKind::PixelFormat:
            return pixelFormats;
        case ValueKind::Dataspace:
            return dataspaces;
        case ValueKind::HdcpLevel:
            return hdcpLevels;
        case ValueKind::AuthorizedStatus:
            return authorized;
        case ValueKind::EnhanceItem:
            return enhanceItems;
        case ValueKind::LayerMode:
            return layerModes;
        case ValueKind::Plain:
        case ValueKind::ResultCode:
        case ValueKind::OutputValue:
            break;
    }
    return none;
}

std::optional<int32_t> enumValue(ValueKind kind, std::string_view name) {
    for (const Enumerator& e : enumerators(kind)) {
        // The first match in list order wins. A kind without an enum has an empty list and ends in
        // nullopt.
        if (sameIgnoringCase(e.name, name)) return e.value;
    }
    return std::nullopt;
}

OutputValue decodeOutputValue(int32_t value) {
    // Shifting the unsigned form keeps the sign bit from being copied down. Bits above the low 16
    // are dropped: 0x0203 (515) gives 2 and 3, and so does 0x10203.
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<int32_t>((bits >> 8) & 0xff), static_cast<int32_t>(bits & 0xff)};
}

}  // namespace displayoutputctl
