/*
 * Holds a fixed table that says, for each listed service operation, what it does, how its answer
 * is judged, what kind of value comes back and which parameters it takes. buildGuides fills it
 * with the help of small functions for recurring parameters, operationGuides builds it on first
 * use and keeps it, and guideFor finds an entry by name. The rule and kind in an entry steer how
 * readResult reads an answer, so changing them changes behaviour, not just help text. ruleText
 * puts a rule into words.
 */
#include "displayoutputctl/OperationGuide.h"

namespace displayoutputctl {

namespace {

using K = ValueKind;
using R = ResultRule;

// Used where the display number matters to the call. It returns a fresh value, so each guide owns
// its own copy, and the empty last member means no range is stated for the number.
ParameterGuide display() {
    return {"display", K::Plain, "display number, passed to the HAL unchanged (0 is the first)", {}};
}

// The service keeps these settings once for all displays; display only reaches its log line.
ParameterGuide anyDisplay() {
    // Four getters use this: smart backlight, reading mode, colour temperature and black-white
    // mode. Their setters use display() instead, so a getter answers the same for display 0 and
    // display 1 although the setter takes a display.
    return {"display", K::Plain, "display number; only logged, the setting is service-wide", {}};
}

// Builds the guide of a boolean parameter; Plain serves for booleans as well as for bare numbers.
// Both texts are handed on as views without a copy, so pass string literals or other text that
// lives as long as the table, not a temporary string.
ParameterGuide onOff(std::string_view name, std::string_view meaning) {
    return {name, K::Plain, meaning, {}};
}

// Each entry gives name, help text, result rule, result kind and parameters, in that order. The
// optional last member matters only under R::ValueOrError, where it says how a negative answer is
// to be taken: KeptOffTv for modes the service itself keeps on a non-TV platform, HalValueOrCode
// where the HAL's own value may be negative. Pick R::Value when a negative number must not count
// as a failure. Under R::Status the kind is not consulted when the answer is read, because zero or
// non-zero decides alone.
std::vector<OperationGuide> buildGuides() {
    // Both margins share one 32-bit value on a non-TV platform, so each must fit 16 bits: 100 and
    // 100 become 100 << 16 | 100 = 6553700. Since second is ored in unmasked, a second of 0x10000
    // would spill into the upper half and turn a first of 100 into 101. The bound is given to both
    // parameters of setDisplayMargin and to no other entry; setDisplayOffset ignores its numbers
    // and needs none.
    constexpr Range kHalfWord{0, 0xffff};
    return {
            {"debug",
             "Switches the service's DEBUG log lines on or off.",
             R::None,
             K::Plain,
             {onOff("on", "true: DEBUG lines on; false: off")}},
            {"getDisplayOutput",
             "Port type and the HAL's active mode of a display, packed into one value: port type "
             "in bits 8-15, mode in bits 0-7.",
             R::OutputValue,
             K::OutputValue,
             {display()}},
            {"setDisplayOutput",
             "Sets the HAL's active mode from a packed value; refused (-1) when its port type is "
             "not the display's.",
             R::Status,
             K::ResultCode,
             {display(),
              {"value",
               K::OutputValue,
               "port type << 8 | mode, e.g. 0x040a for DISPLAY_PORT_HDMI mode 10; bits 16-31 are "
               "ignored",
               {}}}},
            {"getDisplayOutputType",
             "The display's output port type.",
             R::ValueOrError,
             K::DisplayPortType,
             {display()}},
            {"getDisplayOutputMode",
             "The output mode: the HAL's active mode on a TV platform, the last requested one "
             "(kept by the service) elsewhere.",
             R::ValueOrError,
             K::Plain,
             {display()},
             NegativeAnswer::KeptOffTv},
            {"setDisplayOutputMode",
             "Selects the output mode.",
             R::Status,
             K::ResultCode,
             {display(),
              {"mode", K::Plain, "an output mode code of the HAL; getSupportModes lists them", {}}}},
            {"getDisplayOutputPixelFormat",
             "The output pixel format, from the HAL.",
             R::ValueOrError,
             K::PixelFormat,
             {display()}},
            {"setDisplayOutputPixelFormat",
             "Sets the output pixel format.",
             R::Status,
             K::ResultCode,
             {display(), {"value", K::PixelFormat, "the pixel format", {}}}},
            {"getDisplayOutputCurDataspaceMode",
             "Not supported by the service: always 0.",
             R::Value,
             K::Plain,
             {display()}},
            {"getDisplayOutputDataspaceMode",
             "The dataspace mode, from the HAL.",
             R::ValueOrError,
             K::Dataspace,
             {display()}},
            {"setDisplayOutputDataspaceMode",
             "Sets the dataspace mode.",
             R::Status,
             K::ResultCode,
             {display(), {"value", K::Dataspace, "the dataspace mode", {}}}},
            {"isSupportHdmiMode",
             "Whether mode is among the display's supported modes.",
             R::Value,
             K::Plain,
             {display(), {"mode", K::Plain, "an output mode code", {}}}},
            {"getSupportModes",
             "The output modes the display supports, in the HAL's order; empty without a HAL.",
             R::Value,
             K::Plain,
             {display(),
              {"type", K::DisplayPortType, "port type; the service does not pass it on", {}}}},
            {"getHdmiFullscreen",
             "HDMI full screen: kept by the service on a non-TV platform, always false on a TV "
             "platform.",
             R::Value,
             K::Plain,
             {display()}},
            {"setHdmiFullscreen",
             "Switches HDMI full screen; a TV platform refuses (-1).",
             R::Status,
             K::ResultCode,
             {display(), onOff("value", "true: on; false: off")}},
            {"getDisplaySupport3DMode",
             "1 when the display supports 3D, else 0.",
             R::Value,
             K::Plain,
             {display()}},
            {"getDisplay3DMode",
             "The 3D layer mode: the HAL's on a TV platform, the last requested one elsewhere.",
             R::ValueOrError,
             K::LayerMode,
             {display()},
             NegativeAnswer::KeptOffTv},
            {"setDisplay3DMode",
             "Selects the 3D layer mode.",
             R::Status,
             K::ResultCode,
             {display(),
              {"mode", K::LayerMode, "the 3D mode; numbers without a name pass through", {}},
              {"value", K::Plain, "only written to the service's log line", {}}}},
            {"setDisplay3DLayerOffset",
             "Not supported by the service: does nothing, answers 0.",
             R::Status,
             K::ResultCode,
             {display(), {"value", K::Plain, "ignored", {}}}},
            {"getDisplayMargin",
             "The screen margins: the HAL's four values on a TV platform, the service's two "
             "elsewhere (100 100 at start).",
             R::Value,
             K::Plain,
             {display()}},
            {"getDisplayOffset",
             "Not supported by the service: always an empty list.",
             R::Value,
             K::Plain,
             {display()}},
            {"setDisplayMargin",
             "Sets the screen margins; a non-TV platform sends first << 16 | second as one value.",
             R::Status,
             K::ResultCode,
             {display(),
              {"first", K::Plain, "first margin value; a non-TV platform sends it in bits 16-31",
               kHalfWord},
              {"second", K::Plain, "second margin value; a non-TV platform ors it in unmasked",
               kHalfWord}}},
            {"setDisplayOffset",
             "Not supported by the service: does nothing, answers 0.",
             R::Status,
             K::ResultCode,
             {display(), {"first", K::Plain, "ignored", {}}, {"second", K::Plain, "ignored", {}}}},
            {"getEnhanceComponent",
             "The value of one picture-enhancement component, from the HAL (0 without a HAL).",
             R::ValueOrError,
             K::Plain,
             {display(), {"type", K::EnhanceItem, "the enhancement component", {}}},
             NegativeAnswer::HalValueOrCode},
            {"setEnhanceComponent",
             "Sets one enhancement component. On a non-TV platform items 0 to 6 persist once the "
             "HAL accepts; ENHANCE_SATURATION is refused (-1) while black-white mode is on.",
             R::Status,
             K::ResultCode,
             {display(),
              {"type", K::EnhanceItem, "the enhancement component", {}},
              {"value", K::Plain, "the component's new value, passed to the HAL", {}}}},
            {"getSmartBacklight",
             "Smart backlight as the HAL last accepted it (service-wide).",
             R::Value,
             K::Plain,
             {anyDisplay()}},
            {"setSmartBacklight",
             "Sets smart backlight; it persists once the HAL accepts.",
             R::Status,
             K::ResultCode,
             {display(), {"value", K::Plain, "the smart-backlight value", {}}}},
            {"getReadingMode", "Reading mode (service-wide).", R::Value, K::Plain, {anyDisplay()}},
            {"setReadingMode",
             "Switches reading mode: stored and persisted first, then sent to the HAL together "
             "with the colour temperature.",
             R::Status,
             K::ResultCode,
             {display(), onOff("value", "true: on; false: off")}},
            {"getColorTemperature",
             "Colour temperature (service-wide; 25 until set).",
             R::Value,
             K::Plain,
             {anyDisplay()}},
            {"setColorTemperature",
             "Sets colour temperature: stored and persisted first; the HAL gets 2 x value, or "
             "130 x value / 100 + 70 while reading mode is on.",
             R::Status,
             K::ResultCode,
             {display(), {"value", K::Plain, "any value is accepted", {}}}},
            {"supportedSNRSetting",
             "Whether the display has noise-reduction settings.",
             R::Value,
             K::Plain,
             {display()}},
            {"getSNRFeatureMode",
             "The noise-reduction feature mode; 0 also when the HAL reports an error.",
             R::Value,
             K::Plain,
             {display()}},
            {"getSNRStrength",
             "The three noise-reduction strength values.",
             R::ThreeValues,
             K::Plain,
             {display()}},
            {"setSNRConfig",
             "Sets the noise-reduction feature mode and its three strengths.",
             R::Status,
             K::ResultCode,
             {display(),
              {"mode", K::Plain, "feature mode", {}},
              {"strength1", K::Plain, "first strength", {}},
              {"strength2", K::Plain, "second strength", {}},
              {"strength3", K::Plain, "third strength", {}}}},
            {"getHdmiNativeMode",
             "The HDMI native mode, from the HAL (-1 without a HAL).",
             R::ValueOrError,
             K::Plain,
             {display()},
             NegativeAnswer::HalValueOrCode},
            {"getHdmiUserSetting",
             "The HDMI user setting, from the HAL (-1 without a HAL).",
             R::ValueOrError,
             K::Plain,
             {display()},
             NegativeAnswer::HalValueOrCode},
            {"configHdcp",
             "Switches HDCP on or off.",
             R::Status,
             K::ResultCode,
             {onOff("enable", "true: on; false: off")}},
            {"getConnectedHdcpLevel",
             "The HDCP level of the connected sink.",
             R::Value,
             K::HdcpLevel,
             {}},
            {"getAuthorizedStatus",
             "The authorization state of the device.",
             R::Value,
             K::AuthorizedStatus,
             {}},
            {"getBlackWhiteMode",
             "Black-white mode (service-wide; off after every start).",
             R::Value,
             K::Plain,
             {anyDisplay()}},
            {"setBlackWhiteMode",
             "Switches black-white mode: stored and persisted first, then display 0 gets "
             "saturation 0 (on) or the persisted saturation (off).",
             R::Status,
             K::ResultCode,
             {display(), onOff("value", "true: on; false: off")}},
    };
}

}  // namespace

// Gives the whole table, in the order buildGuides lists it, for callers that walk all operations.
// Callers get a reference to the one shared copy, not a table of their own.
const std::vector<OperationGuide>& operationGuides() {
    // A function-local static is built on the first call, once even if several threads arrive
    // together, and does not depend on the initialization order of other globals. Being const, the
    // vector does not reallocate, which keeps the addresses guideFor returns valid.
    static const std::vector<OperationGuide> guides = buildGuides();
    return guides;
}

// Walks the table from the front and returns the first entry whose name equals operation exactly,
// case included; "getdisplaymargin" finds nothing. The pointer refers into the static table, so
// the caller must not delete it and may keep it while the program runs.
const OperationGuide* guideFor(std::string_view operation) {
    for (const OperationGuide& guide : operationGuides()) {
        // The loop variable has to be a reference: with a copy, the address returned here would
        // dangle as soon as the function ends.
        if (guide.operation == operation) return &guide;
    }
    // Null is a normal answer for an unlisted name, so check it before use; readResult puts a
    // default guide in its place.
    return nullptr;
}

// Describes a rule for the user. The texts must agree with readInt and readResult, which apply the
// rules: if the condition for a failure changes there, change the wording here too. The views
// point at string literals and therefore never expire.
std::string_view ruleText(ResultRule rule) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // newly added rule that has no text yet.
    switch (rule) {
        case ResultRule::None:
            return "nothing";
        // Positive codes are failures here as well, unlike under ValueOrError, where only a number
        // below zero is suspect.
        case ResultRule::Status:
            return "a status: 0 done, anything else the failure code (exit status 3)";
        case ResultRule::Value:
            return "a value";
        case ResultRule::ValueOrError:
            return "a value; a negative answer is a failure code (exit status 3)";
        // The low byte alone decides: 0x040a is port type 4 with mode 10, while 0x04ff has the
        // same port type but no active mode.
        case ResultRule::OutputValue:
            return "a packed value; mode byte 0xff means no active mode (exit status 3)";
        // An empty list is the failure sign for this rule; under Value an empty list is an
        // ordinary answer, as for getSupportModes.
        case ResultRule::ThreeValues:
            return "three values; none means the HAL gave none (exit status 3)";
    }
    // Reached only if rule holds a number outside the enumerators handled above; it gives the
    // function a defined result in that case.
    return "";
}

}  // namespace displayoutputctl
