/*
 * Turns a collected state, a JSON object of sections and items, into text lines, and compares two
 * such states. Both jobs flatten a state into a map from path to displayed text, so a change means
 * that the printed value or the meaning differs, whatever the JSON behind it. The text follows the
 * section and item order of the newer state, while the list of changed paths comes out sorted,
 * because it walks the map. Nothing is kept between calls: the caller holds on to the older state.
 */
#include "displayoutputctl/StateFormat.h"

#include <map>

#include "displayoutputctl/JsonText.h"

namespace displayoutputctl {

namespace {

// Shorter labels are padded to this many bytes. Longer ones are not cut, so they push their value
// to the right.
constexpr size_t kLabelWidth = 26;

// A JSON string as it reads on one line: escaped as in JSON, without the quotes.
std::string oneLine(const std::string& text) {
    const std::string quoted = jsonQuoted(text);
    // Relies on jsonQuoted putting exactly one quote at each end.
    return quoted.substr(1, quoted.size() - 2);
}

std::string valueText(const Json::Value& value) {
    if (value.isNull()) return "-";
    if (value.isBool()) return value.asBool() ? "true" : "false";
    if (value.isIntegral()) return std::to_string(value.asInt64());
    if (value.isString()) return oneLine(value.asString());
    if (value.isArray()) {
        if (value.empty()) return "none";
        std::string text;
        // Nested arrays are flattened by the recursion: [1, [2, 3]] reads "1 2 3", and an empty
        // inner array reads "none".
        for (const Json::Value& v : value) text += (text.empty() ? "" : " ") + valueText(v);
        return text;
    }
    return jsonLine(value);
}

std::string pathOf(const Json::Value& section, const Json::Value& item) {
    return section["id"].asString() + "/" + item["key"].asString();
}

struct Shown {
    std::string value;
    std::string meaning;
    bool operator!=(const Shown& other) const {
        return value != other.value || meaning != other.meaning;
    }
};

// What each item shows, by "<section id>/<item key>".
std::map<std::string, Shown> shownByPath(const Json::Value& state) {
    std::map<std::string, Shown> shown;
    for (const Json::Value& s : state["sections"]) {
        for (const Json::Value& item : s["items"]) {
            shown[pathOf(s, item)] = {valueText(item["value"]), item["meaning"].asString()};
        }
    }
    return shown;
}

std::string sectionTitle(const Json::Value& s) {
    std::string title = s["title"].asString();
    // A section without the member gets no note; only an explicit false does.
    if (s.isMember("reported") && !s["reported"].asBool()) {
        title += "  (no display reports a port type; shown anyway)";
    }
    return title;
}

}  // namespace

std::string formatState(const Json::Value& state, const Json::Value* previous) {
    const std::map<std::string, Shown> before =
            previous ? shownByPath(*previous) : std::map<std::string, Shown>();
    std::string text;
    for (const Json::Value& s : state["sections"]) {
        text += sectionTitle(s) + "\n";
        for (const Json::Value& item : s["items"]) {
            const Shown now{valueText(item["value"]), item["meaning"].asString()};
            const auto old = before.find(pathOf(s, item));
            // An item that the older state lacks is not marked, since there is no old value to
            // show for it.
            const bool changed = old != before.end() && old->second != now;
            std::string label = item["label"].asString();
            if (label.size() < kLabelWidth) label.append(kLabelWidth - label.size(), ' ');
            std::string line = (changed ? "* " : "  ") + label + " " + now.value;
            if (!now.meaning.empty()) line += "  " + now.meaning;
            // If only the meaning changed, the value shown here equals the current one.
            if (changed) line += "  (was " + old->second.value + ")";
            text += line + "\n";
        }
    }
    if (!state["ok"].asBool()) {
        text += "the dump stopped: " + oneLine(state["error"].asString()) + "\n";
    }
    if (state.isMember("hal")) {
        const Json::Value& hal = state["hal"];
        const std::string instance = hal["instance"].asString();
        if (!hal["ok"].asBool()) {
            text += "HAL " + instance + ": " + oneLine(hal["error"].asString()) + "\n";
        } else {
            text += "HAL " + instance + " dumpDebugInfo\n";
            const std::string dump = hal["text"].asString();
            size_t pos = 0;
            while (pos < dump.size()) {
                size_t end = dump.find('\n', pos);
                if (end == std::string::npos) end = dump.size();
                text += "  " + oneLine(dump.substr(pos, end - pos)) + "\n";
                // Steps over the newline. "a\n\nb\n" gives the lines "a", "" and "b", with no
                // extra empty line for the final newline.
                pos = end + 1;
            }
        }
    }
    return text;
}

std::vector<std::string> changedItems(const Json::Value& state, const Json::Value& previous) {
    const std::map<std::string, Shown> before = shownByPath(previous);
    std::vector<std::string> changed;
    for (const auto& [path, value] : shownByPath(state)) {
        auto old = before.find(path);
        // Paths found in only one of the two states are left out, whether the item is new or gone.
        if (old != before.end() && old->second != value) changed.push_back(path);
    }
    return changed;
}

}  // namespace displayoutputctl
