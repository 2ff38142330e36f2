/*
 * Describes which display settings survive a restart, where they are stored and what happens to
 * them at the next start. Two fixed tables, one for settings with a system property and one for
 * those without, feed three outputs: a text table, a JSON object and help lines for a single
 * operation. The small text functions turn a table row and the platform flag into words, so the
 * outputs agree with each other. Property values are read through the caller's reader each time an
 * output is built; nothing here writes a property.
 */
#include "displayoutputctl/PersistedSettings.h"

namespace displayoutputctl {

namespace {

// These two texts tell the order of storing and sending: with this one a refused value leaves the
// property as it was.
constexpr char kOnAccept[] = "once the HAL accepts it";
// Here the property changes even if the HAL then refuses, so the stored value can differ from what
// the HAL uses.
constexpr char kAtOnce[] = "at once, whatever the HAL answers";

// Fills text with spaces up to width and then adds one more, so neighbouring columns never touch.
// Longer text is not cut but pushes the rest of its row right:
// "persist.vendor.display.color_temperature=25" has 43 characters, so in a column of 42 it gets
// just the one space.
std::string padded(std::string_view text, size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out + " ";
}

// Puts ", " before each name but the first. An empty list gives an empty string, which
// persistedText avoids by choosing its own wording for that case.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The platform overrides the table only for enhancement items; the other rows are stored on a TV
// platform too, at the moment their text states.
std::string storedText(const PersistedSetting& setting, bool tv) {
    if (setting.enhanceItem && tv) return "never (a TV platform stores no enhancement item)";
    return std::string(setting.stored);
}

// tvHal counts only on a TV platform. There, margins are held by the HAL, while HDMI full screen,
// with tvHal false, is reported as not offered.
std::string unkeptText(const UnkeptSetting& setting, bool tv) {
    if (tv) {
        return setting.tvHal ? "held by the HAL: lost when the HAL restarts"
                             : "not offered on a TV platform";
    }
    return "kept by the service, never stored: lost when it restarts";
}

}  // namespace

// A row holds the setting, its setter, the property key, whether it is an enhancement item, when
// it is stored and what happens at start. An empty last text is a signal, not a gap: it means the
// property is not read back, and restoredSettings and the JSON flag depend on it. Row order is the
// order of the output.
const std::vector<PersistedSetting>& persistedSettings() {
    static const std::vector<PersistedSetting> settings = {
            {"ENHANCE_MODE", "setEnhanceComponent", "persist.vendor.display.enhance_mode", true,
             kOnAccept, "sent to the HAL again, unless -1"},
            {"ENHANCE_BRIGHT", "setEnhanceComponent", "persist.vendor.display.enhance_bright", true,
             kOnAccept, "sent to the HAL again (50 when unset)"},
            {"ENHANCE_CONTRAST", "setEnhanceComponent", "persist.vendor.display.enhance_contrast",
             true, kOnAccept, "sent to the HAL again (50 when unset)"},
            {"ENHANCE_DENOISE", "setEnhanceComponent", "persist.vendor.display.enhance_denoise",
             true, kOnAccept, ""},
            {"ENHANCE_DETAIL", "setEnhanceComponent", "persist.vendor.display.enhance_detail", true,
             kOnAccept, ""},
            {"ENHANCE_EDGE", "setEnhanceComponent", "persist.vendor.display.enhance_edge", true,
             kOnAccept, ""},
            {"ENHANCE_SATURATION", "setEnhanceComponent",
             "persist.vendor.display.enhance_saturation", true, kOnAccept,
             "sent to the HAL again (50 when unset), also while black-white mode was on"},
            {"smart backlight", "setSmartBacklight", "persist.vendor.display.smart_backlight",
             false, kOnAccept, "restored and sent to the HAL, unless -1"},
            {"reading mode", "setReadingMode", "persist.vendor.display.reading_mode", false,
             kAtOnce, "restored and sent with the colour temperature"},
            {"colour temperature", "setColorTemperature", "persist.vendor.display.color_temperature",
             false, kAtOnce, "restored and sent to the HAL, unless -1 (then 25)"},
            {"black-white mode", "setBlackWhiteMode", "persist.vendor.display.blackwhite_mode",
             false, kAtOnce, ""},
    };
    return settings;
}

// Rows hold the setting, its setter and whether a TV platform's HAL holds the value. Keep a setter
// out of both tables at once, since persistenceHelp lets a row from here replace the text from the
// other table.
const std::vector<UnkeptSetting>& unkeptSettings() {
    static const std::vector<UnkeptSetting> settings = {
            {"output mode", "setDisplayOutputMode", true},
            {"HDMI full screen", "setHdmiFullscreen", false},
            {"3D mode", "setDisplay3DMode", true},
            {"margins", "setDisplayMargin", true},
    };
    return settings;
}

// The platform is tested first because on a TV platform the row's own text does not apply.
std::string atStartText(const PersistedSetting& setting, bool tv) {
    if (tv) return "not read back: a TV platform restores nothing at start";
    if (setting.atStart.empty()) {
        // The row is recognised by its label, so renaming "black-white mode" in the table means
        // renaming it here, or this case falls back to the shorter text.
        return setting.setting == "black-white mode" ? "not read back: off after every start"
                                                     : "not read back";
    }
    return std::string(setting.atStart);
}

// Lists names in table order. Off TV seven of the eleven rows qualify; denoise, detail, edge and
// black-white mode are stored but have no start text.
std::vector<std::string> restoredSettings(bool tv) {
    std::vector<std::string> names;
    if (tv) return names;
    for (const PersistedSetting& s : persistedSettings()) {
        if (!s.atStart.empty()) names.emplace_back(s.setting);
    }
    return names;
}

// Builds the summary line, a header and one row per setting, each line ending in a newline.
std::string persistedText(bool tv, const PropertyReader& readProperty) {
    const std::vector<std::string> restored = restoredSettings(tv);
    std::string text =
            std::string("Outlast a restart on this ") + (tv ? "TV" : "non-TV") + " platform: " +
            (restored.empty() ? std::string("nothing (a TV platform restores no setting at start)")
                              : joined(restored)) +
            "\n";
    // The widths 20, 42 and 34 must match those of the rows below, or the headings no longer stand
    // over their columns.
    text += "  " + padded("setting", 20) + padded("property", 42) + padded("stored", 34) +
            "at the next start\n";
    for (const PersistedSetting& s : persistedSettings()) {
        const std::string value = readSystemProperty(readProperty, std::string(s.key));
        // An empty value prints the key alone, so an unset property and an empty one look the
        // same.
        text += "  " + padded(s.setting, 20) +
                padded(std::string(s.key) + (value.empty() ? "" : "=" + value), 42) +
                padded(storedText(s, tv), 34) + atStartText(s, tv) + "\n";
    }
    for (const UnkeptSetting& s : unkeptSettings()) {
        // The dash fills the property column; the reason starts in the stored column and runs on,
        // needing no padding as the last text.
        text += "  " + padded(s.setting, 20) + padded("-", 42) + unkeptText(s, tv) + "\n";
    }
    text += "Pixel format, dataspace, noise reduction, HDCP and setDisplayOutput's mode are the "
            "HAL's alone.\n";
    return text;
}

// Gives the same facts as persistedText in a form for programs.
Json::Value persistedJson(bool tv, const PropertyReader& readProperty) {
    Json::Value object(Json::objectValue);
    object["platform"] = tv ? "tv" : "default";
    // Assigning an array value first makes an empty list come out as [] instead of null, which is
    // what a TV platform yields here.
    Json::Value& restored = object["restored"] = Json::Value(Json::arrayValue);
    for (const std::string& name : restoredSettings(tv)) restored.append(name);
    Json::Value& settings = object["settings"] = Json::Value(Json::arrayValue);
    for (const PersistedSetting& s : persistedSettings()) {
        Json::Value entry(Json::objectValue);
        entry["setting"] = std::string(s.setting);
        entry["operation"] = std::string(s.operation);
        entry["key"] = std::string(s.key);
        const std::string value = readSystemProperty(readProperty, std::string(s.key));
        // An empty property becomes null. Other values stay strings, so a stored 50 appears as
        // "50", not as a number.
        entry["value"] = value.empty() ? Json::Value() : Json::Value(value);
        entry["stored"] = storedText(s, tv);
        // The same condition as in restoredSettings; change both together, or the flag and the
        // list of names disagree.
        entry["restored"] = !tv && !s.atStart.empty();
        entry["atStart"] = atStartText(s, tv);
        settings.append(entry);
    }
    Json::Value& lost = object["lost"] = Json::Value(Json::arrayValue);
    for (const UnkeptSetting& s : unkeptSettings()) {
        Json::Value entry(Json::objectValue);
        entry["setting"] = std::string(s.setting);
        entry["operation"] = std::string(s.operation);
        entry["why"] = unkeptText(s, tv);
        lost.append(entry);
    }
    return object;
}

// Gives one line for each platform, non-TV first, or no lines for an operation in neither table.
std::vector<std::string> persistenceHelp(std::string_view operation) {
    std::vector<std::string> lines;
    for (bool tv : {false, true}) {
        std::string line;
        for (const PersistedSetting& s : persistedSettings()) {
            if (s.operation != operation) continue;
            // All seven enhancement rows share one setter, so on a TV platform a single sentence
            // replaces them and the loop stops; off TV their texts are joined with "; ".
            if (s.enhanceItem && tv) {
                line = "no item is stored";
                break;
            }
            if (!line.empty()) line += "; ";
            line += std::string(s.setting) + " is stored in " + std::string(s.key) + " " +
                    std::string(s.stored) + ", at start " + atStartText(s, tv);
        }
        for (const UnkeptSetting& s : unkeptSettings()) {
            if (s.operation == operation) line = unkeptText(s, tv);
        }
        // An operation without a row leaves the first pass empty, so this returns before a bare
        // platform prefix is added.
        if (line.empty()) return lines;
        lines.push_back(std::string(tv ? "TV platform: " : "Non-TV platform: ") + line + ".");
    }
    return lines;
}

}  // namespace displayoutputctl
