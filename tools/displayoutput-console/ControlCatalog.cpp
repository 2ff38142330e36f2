/*
 * Turns the tool's operation catalogue and guide into the JSON from which the page draws its
 * controls. controlCatalog() goes through the operations, keeps the setters and has control()
 * describe each one, once per enhancement item where the operation takes such an item. control()
 * fills in names and the getter that shows the current value, then gives each parameter a role;
 * inputParam() picks the widget for those the user sets. The tables of slider spans and human
 * names are matched by the exact interface names.
 */
#include "ControlCatalog.h"

#include <optional>
#include <string>

#include "displayoutputctl/OperationGuide.h"
#include "displayoutputctl/ValueNames.h"

namespace console {

namespace {

using displayoutputctl::AidlType;
using displayoutputctl::Operation;
using displayoutputctl::ParameterGuide;
using displayoutputctl::ValueKind;

// A slider belongs to one parameter of one operation, so both names are needed to find it. The
// bounds reach the page as "min" and "max".
struct SliderSpan {
    std::string_view operation;
    std::string_view parameter;
    int32_t min;
    int32_t max;
};

// The interface documents no range for these values; the sliders span what the simulated panel
// draws (composer-host's README): enhancement values and colour temperature 0 to 100 with 50 in
// the middle, backlight in percent, margins in percent of the raster. The text box beside each
// slider still takes any value.
constexpr SliderSpan kSliderSpans[] = {
        {"setEnhanceComponent", "value", 0, 100}, {"setSmartBacklight", "value", 0, 100},
        {"setColorTemperature", "value", 0, 100}, {"setDisplayMargin", "first", 0, 100},
        {"setDisplayMargin", "second", 0, 100},
};

struct HumanName {
    std::string_view control;  // the operation, or "operation ITEM_NAME"
    std::string_view name;
};

// What a user calls each setting, shown before the interface's own name.
constexpr HumanName kHumanNames[] = {
        {"debug", "Service debug log"},
        {"setDisplayOutput", "Output"},
        {"setDisplayOutputMode", "Output mode"},
        {"setDisplayOutputPixelFormat", "Pixel format"},
        {"setDisplayOutputDataspaceMode", "Colour space"},
        {"setHdmiFullscreen", "HDMI full screen"},
        {"setDisplay3DMode", "3D mode"},
        {"setDisplay3DLayerOffset", "3D layer offset"},
        {"setDisplayMargin", "Margins"},
        {"setDisplayOffset", "Picture position"},
        {"setEnhanceComponent ENHANCE_MODE", "Enhancement mode"},
        {"setEnhanceComponent ENHANCE_BRIGHT", "Brightness"},
        {"setEnhanceComponent ENHANCE_CONTRAST", "Contrast"},
        {"setEnhanceComponent ENHANCE_DENOISE", "Noise reduction"},
        {"setEnhanceComponent ENHANCE_DETAIL", "Detail"},
        {"setEnhanceComponent ENHANCE_EDGE", "Edge enhancement"},
        {"setEnhanceComponent ENHANCE_SATURATION", "Saturation"},
        {"setEnhanceComponent ENHANCE_COLOR_TEMPERATURE", "Colour temperature (enhancement)"},
        {"setSmartBacklight", "Smart backlight"},
        {"setReadingMode", "Reading mode"},
        {"setColorTemperature", "Colour temperature"},
        {"setSNRConfig", "Noise and sharpness"},
        {"configHdcp", "HDCP"},
        {"setBlackWhiteMode", "Black and white"},
};

// The human name of a control, or its interface name where there is none.
std::string humanName(const std::string& title) {
    // Compares the whole title, item included: "setEnhanceComponent ENHANCE_BRIGHT" becomes
    // "Brightness", while "setEnhanceComponent" alone has no entry and would come back unchanged.
    // A new setter therefore works without an entry here, under its interface name.
    for (const HumanName& entry : kHumanNames) {
        if (entry.control == title) return std::string(entry.name);
    }
    return title;
}

// A parameter without an entry gets no slider, and inputParam() goes on to its other widgets.
std::optional<SliderSpan> sliderSpan(std::string_view operation, std::string_view parameter) {
    for (const SliderSpan& span : kSliderSpans) {
        if (span.operation == operation && span.parameter == parameter) return span;
    }
    return std::nullopt;
}

// The getter whose answer the dump shows for a setter: setX reads back through getX.
const Operation* getterOf(const Operation& setter) {
    // Tests only the start of the name: "setReadingMode" looks up "getReadingMode", while "debug"
    // and "configHdcp" have no getter. Callers take null to mean that the current value cannot be
    // shown.
    if (setter.name.rfind("set", 0) != 0) return nullptr;
    return displayoutputctl::findOperation("get" + setter.name.substr(3));
}

// The dump keys its enhancement items "enhance.<EnhanceItem name>".
std::string enhanceItemKey(const std::string& name) {
    return "enhance." + name;
}

// Lists the values in the order of the enumerators; the page shows the name and sends the value.
Json::Value options(ValueKind kind) {
    Json::Value list(Json::arrayValue);
    for (const displayoutputctl::Enumerator& e : displayoutputctl::enumerators(kind)) {
        Json::Value option(Json::objectValue);
        option["name"] = e.name;
        option["value"] = e.value;
        list.append(option);
    }
    return list;
}

// Describes a parameter the user sets. guide may be null, which leaves "meaning" empty and
// "documented" out. hasState tells whether the operation has a getter and matters for booleans
// only.
Json::Value inputParam(const Operation& operation, size_t index, const ParameterGuide* guide,
                       bool hasState) {
    const displayoutputctl::Parameter& parameter = operation.params[index];
    const ValueKind kind = displayoutputctl::parameterKind(operation, index);
    Json::Value p(Json::objectValue);
    p["name"] = parameter.name;
    p["role"] = "input";
    p["meaning"] = guide ? std::string(guide->meaning) : "";
    if (guide && guide->range) {
        // The documented range is information beside the widget; it does not set the slider's
        // bounds, which come from kSliderSpans.
        p["documented"]["min"] = guide->range->min;
        p["documented"]["max"] = guide->range->max;
    }
    if (parameter.type == AidlType::Boolean) {
        // A toggle has to show a current position, so it needs a getter. Without one, separate
        // buttons send true or false without claiming which is in force.
        p["widget"] = hasState ? "toggle" : "buttons";
    } else if (displayoutputctl::isEnum(kind)) {
        // Enums are tested before the slider table, so an entry there for an enum parameter would
        // have no effect.
        p["widget"] = "select";
        p["options"] = options(kind);
    } else if (const std::optional<SliderSpan> span = sliderSpan(operation.name, parameter.name)) {
        p["widget"] = "slider";
        p["min"] = span->min;
        p["max"] = span->max;
    } else if (operation.name == "setDisplayOutputMode" && parameter.name == "mode") {
        // The choices depend on the display, so no options are listed here; the page has to fill
        // them in.
        p["widget"] = "modes";
    } else {
        p["widget"] = "text";
    }
    return p;
}

Json::Value control(const Operation& operation, std::optional<displayoutputctl::Enumerator> item) {
    const displayoutputctl::OperationGuide* guide = displayoutputctl::guideFor(operation.name);
    const Operation* getter = getterOf(operation);
    Json::Value c(Json::objectValue);
    // The id joins operation and item with a dot, "setEnhanceComponent.ENHANCE_BRIGHT"; the title
    // joins them with a space, and that form is the key into kHumanNames.
    c["id"] = item ? operation.name + "." + item->name : operation.name;
    c["operation"] = operation.name;
    c["title"] = item ? operation.name + " " + item->name : operation.name;
    c["name"] = humanName(c["title"].asString());
    c["summary"] = guide ? std::string(guide->summary) : "";
    if (getter != nullptr) {
        c["state"]["operation"] = getter->name;
        // The getter answers for several items, so the key is needed to pick the right one from
        // the dump.
        if (item) c["state"]["key"] = enhanceItemKey(item->name);
    } else {
        // Stores an explicit null, so "state" is present in each control and the page can test it
        // directly.
        c["state"] = Json::Value();
    }
    Json::Value& params = c["params"] = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < operation.params.size(); ++i) {
        // The guide is matched by position and may describe fewer parameters than the operation
        // has; those beyond its end get no meaning.
        const ParameterGuide* paramGuide =
                guide && i < guide->params.size() ? &guide->params[i] : nullptr;
        const std::string& name = operation.params[i].name;
        const ValueKind kind = displayoutputctl::parameterKind(operation, i);
        // The name alone is not enough: a "display" parameter whose values have names of their own
        // is treated as an input.
        if (name == "display" && kind == ValueKind::Plain) {
            Json::Value p(Json::objectValue);
            p["name"] = name;
            p["role"] = "display";
            params.append(p);
        } else if (item && kind == ValueKind::EnhanceItem) {
            Json::Value p(Json::objectValue);
            p["name"] = name;
            p["role"] = "fixed";
            // The item is settled by the control itself, so the page sends this value and shows
            // the label instead of asking.
            p["value"] = item->value;
            p["label"] = item->name;
            params.append(p);
        } else {
            params.append(inputParam(operation, i, paramGuide, getter != nullptr));
        }
    }
    return c;
}

// True for an operation with an EnhanceItem parameter. Such an operation would otherwise yield one
// control with no single current value.
bool addressesOneOfSeveral(const Operation& operation) {
    for (size_t i = 0; i < operation.params.size(); ++i) {
        if (displayoutputctl::parameterKind(operation, i) == ValueKind::EnhanceItem) return true;
    }
    return false;
}

}  // namespace

// Judged by what the operation answers, not by its name, which is how debug gets in. An operation
// without a guide is not offered, since its result rule is unknown.
bool isSetter(const Operation& operation) {
    const displayoutputctl::OperationGuide* guide = displayoutputctl::guideFor(operation.name);
    return guide != nullptr && (guide->rule == displayoutputctl::ResultRule::Status ||
                                guide->rule == displayoutputctl::ResultRule::None);
}

Json::Value controlCatalog() {
    Json::Value catalog(Json::objectValue);
    Json::Value& controls = catalog["controls"] = Json::Value(Json::arrayValue);
    for (const Operation& operation : displayoutputctl::operations()) {
        if (!isSetter(operation)) continue;
        if (addressesOneOfSeveral(operation)) {
            for (const displayoutputctl::Enumerator& e :
                 displayoutputctl::enumerators(ValueKind::EnhanceItem)) {
                // One control per item: with items A and B, the operation appears twice, with ids
                // ending in ".A" and ".B".
                controls.append(control(operation, e));
            }
        } else {
            controls.append(control(operation, std::nullopt));
        }
    }
    return catalog;
}

}  // namespace console
