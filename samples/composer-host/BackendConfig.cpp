/*
 * Fills a BackendConfig from text settings, using one table that maps each key to the function
 * that parses and stores its value. load reads a file line by line and passes each pair to set,
 * which looks up the key, runs its setter and derives defaults for the active mode and pixel
 * format. validate checks rules that span several fields; load does not call it, because more set
 * calls may follow, so it belongs after the last of them. keys lists the names from the same
 * table.
 */
#include "BackendConfig.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

namespace composer {

namespace {

// A configuration file is a few lines; anything much larger is not one.
constexpr size_t kMaxLineLength = 4096;
constexpr size_t kMaxLines = 1024;

// Stripping the carriage return lets files with Windows line endings parse the same way.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// On failure *out keeps its value, as in the other parsers here; set relies on this to leave the
// configuration unchanged when it rejects a value.
bool parseInt(const std::string& text, int* out) {
    const std::string value = trim(text);
    if (value.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is octal, 8. The wider type lets values
    // outside int be caught by the range test rather than cut short.
    const long long parsed = std::strtoll(value.c_str(), &end, 0);
    // The check of *end rejects trailing text such as "12x".
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX) return false;
    *out = static_cast<int>(parsed);
    return true;
}

// Matching is case-sensitive, so "True" is refused.
bool parseBool(const std::string& text, bool* out) {
    const std::string value = trim(text);
    if (value == "1" || value == "true" || value == "yes" || value == "on") {
        *out = true;
        return true;
    }
    if (value == "0" || value == "false" || value == "no" || value == "off") {
        *out = false;
        return true;
    }
    return false;
}

bool parseList(const std::string& text, std::vector<int>* out) {
    std::vector<int> values;
    const std::string list = trim(text);
    size_t start = 0;
    // For "1,2" start goes 0, 2, 4 and the loop ends after two values. For "1," it reaches 2,
    // equal to the size, and the empty last piece fails in parseInt, so a trailing comma is an
    // error. Empty text gives an empty list.
    while (!list.empty() && start <= list.size()) {
        // Without a further comma find returns npos, which min turns into the end of the text.
        const size_t comma = std::min(list.find(',', start), list.size());
        int value = 0;
        if (!parseInt(list.substr(start, comma - start), &value)) return false;
        if (values.size() == BackendConfig::kMaxListEntries) return false;
        values.push_back(value);
        start = comma + 1;
    }
    *out = std::move(values);
    return true;
}

// The list must hold exactly N numbers; a shorter or longer one is refused before anything is
// copied.
template <size_t N>
bool parseArray(const std::string& text, std::array<int, N>* out) {
    std::vector<int> values;
    if (!parseList(text, &values) || values.size() != N) return false;
    std::copy(values.begin(), values.end(), out->begin());
    return true;
}

// Names are tried first, then plain integers, so "hdmi" and "4" store the same value. A number
// outside the table is accepted as well.
bool parsePortType(const std::string& text, int* out) {
    static const std::map<std::string, int> kNames = {
            {"none", 0}, {"lcd", 1}, {"cvbs", 2}, {"hdmi", 4}, {"vga", 8}};
    const auto named = kNames.find(trim(text));
    if (named != kNames.end()) {
        *out = named->second;
        return true;
    }
    return parseInt(text, out);
}

using Setter = std::function<bool(BackendConfig&, const std::string&)>;

// Wraps a callable that returns a reference to an int inside whichever config it is given. The
// setter is thus not tied to one object, and a single static table serves them all.
template <typename Field>
Setter intField(Field field) {
    return [field](BackendConfig& c, const std::string& v) { return parseInt(v, &field(c)); };
}

// Built on the first call and kept for the life of the program. A key added here is at once
// accepted by set and listed by keys.
const std::map<std::string, Setter>& setters() {
    static const std::map<std::string, Setter> kSetters = {
            {"displays", intField([](BackendConfig& c) -> int& { return c.displays; })},
            {"port_type",
             [](BackendConfig& c, const std::string& v) {
                 return parsePortType(v, &c.display.portType);
             }},
            {"modes",
             [](BackendConfig& c, const std::string& v) { return parseList(v, &c.display.modes); }},
            {"active_mode", intField([](BackendConfig& c) -> int& { return c.display.activeMode; })},
            {"native_mode", intField([](BackendConfig& c) -> int& { return c.display.nativeMode; })},
            {"supports_3d",
             [](BackendConfig& c, const std::string& v) {
                 return parseBool(v, &c.display.supports3D);
             }},
            {"layer_mode", intField([](BackendConfig& c) -> int& { return c.display.layerMode; })},
            {"pixel_formats",
             [](BackendConfig& c, const std::string& v) {
                 return parseList(v, &c.display.pixelFormats);
             }},
            {"pixel_format",
             intField([](BackendConfig& c) -> int& { return c.display.pixelFormat; })},
            {"dataspace_mode",
             intField([](BackendConfig& c) -> int& { return c.display.dataspaceMode; })},
            {"current_dataspace",
             intField([](BackendConfig& c) -> int& { return c.display.currentDataspace; })},
            {"max_luminance",
             intField([](BackendConfig& c) -> int& { return c.display.maxLuminance; })},
            {"aspect_ratio",
             intField([](BackendConfig& c) -> int& { return c.display.aspectRatio; })},
            {"margins", [](BackendConfig& c,
                           const std::string& v) { return parseArray(v, &c.display.margins); }},
            {"enhance", [](BackendConfig& c,
                           const std::string& v) { return parseArray(v, &c.display.enhance); }},
            {"snr_supported",
             [](BackendConfig& c, const std::string& v) {
                 return parseBool(v, &c.display.snrSupported);
             }},
            {"snr",
             [](BackendConfig& c, const std::string& v) { return parseArray(v, &c.display.snr); }},
            {"hdcp_level", intField([](BackendConfig& c) -> int& { return c.hdcpLevel; })},
            {"authorized_status",
             intField([](BackendConfig& c) -> int& { return c.authorizedStatus; })},
    };
    return kSetters;
}

bool contains(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

bool BackendConfig::set(const std::string& key, const std::string& value, std::string* error) {
    const auto setter = setters().find(key);
    if (setter == setters().end()) {
        *error = "unknown key '" + key + "'";
        return false;
    }
    if (!setter->second(*this, value)) {
        *error = "bad value for " + key + ": '" + value + "'";
        return false;
    }
    // These flags record an explicit choice, so the order of keys does not matter: with modes 5,3
    // and active_mode 3 the result is 3 whichever comes first. With modes alone it is 5, the first
    // entry.
    if (key == "active_mode") mActiveModeSet = true;
    if (key == "pixel_format") mPixelFormatSet = true;
    if (key == "modes" && !mActiveModeSet) {
        // An empty list gives -1, the value validate demands when there are no modes.
        display.activeMode = display.modes.empty() ? -1 : display.modes.front();
    }
    // Unlike modes, an empty format list leaves pixelFormat alone, since validate then accepts
    // whatever it holds.
    if (key == "pixel_formats" && !mPixelFormatSet && !display.pixelFormats.empty()) {
        display.pixelFormat = display.pixelFormats.front();
    }
    return true;
}

bool BackendConfig::load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so messages carry the line number an editor
        // shows.
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (number > kMaxLines || line.size() > kMaxLineLength) {
            *error = where + "file too large";
            return false;
        }
        const std::string content = trim(line);
        // A # marks a comment only at the start of a line. In "displays = 1 # one" it belongs to
        // the value, which parseInt then rejects.
        if (content.empty() || content[0] == '#') continue;
        // Splits at the first "="; later ones stay in the value.
        const auto equals = content.find('=');
        if (equals == std::string::npos) {
            *error = where + "expected key = value";
            return false;
        }
        // Lines before a bad one have already been applied, so a failed load leaves the object
        // partly changed.
        if (!set(trim(content.substr(0, equals)), trim(content.substr(equals + 1)), error)) {
            *error = where + *error;
            return false;
        }
    }
    return true;
}

bool BackendConfig::validate(std::string* error) const {
    if (displays < 1 || displays > kMaxDisplays) {
        *error = "displays must be 1 to " + std::to_string(kMaxDisplays);
        return false;
    }
    // With modes present the active one must be in the list; without modes only -1 passes.
    if (display.modes.empty() ? display.activeMode != -1
                              : !contains(display.modes, display.activeMode)) {
        *error = "active_mode must be one of modes (or -1 when there are none)";
        return false;
    }
    if (!display.pixelFormats.empty() && !contains(display.pixelFormats, display.pixelFormat)) {
        *error = "pixel_format must be one of pixel_formats";
        return false;
    }
    return true;
}

// The names are copied once from the sorted map, so they come out in alphabetical order, and the
// returned reference stays valid.
const std::vector<std::string>& BackendConfig::keys() {
    static const std::vector<std::string> kKeys = [] {
        std::vector<std::string> names;
        for (const auto& entry : setters()) names.push_back(entry.first);
        return names;
    }();
    return kKeys;
}

}  // namespace composer
