/*
 * Turns the command line into a ComposerHostOptions in two passes. The first splits the arguments
 * into flag and value pairs and picks out the configuration file; the second applies the pairs
 * over the loaded file, handing flags it does not know to BackendConfig as keys. Validation comes
 * last, on the combined result. The help text takes its lists of keys and faults from the classes
 * that own them.
 */
#include "ComposerHostOptions.h"

#include <android/log.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace composer {

namespace {

// "--active-mode" names the configuration key "active_mode".
std::string keyOfFlag(const std::string& flag) {
    // Drops the leading "--", which parse() has already checked for; substr(2) would throw on a
    // string shorter than two characters.
    std::string key = flag.substr(2);
    std::replace(key.begin(), key.end(), '-', '_');
    return key;
}

bool parseThreads(const std::string& text, size_t* out) {
    // strtoull reports overflow only through errno and does not clear it on success, so a stale
    // value has to be reset first.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull accepts a minus sign and wraps the number, hence the test for '-'. The *end test
    // refuses trailing text: "4" passes, "4x" does not, and "0" and "17" fall outside the range.
    // On failure *out keeps its old value.
    if (text.empty() || text[0] == '-' || errno != 0 || *end != '\0' || value < 1 ||
        value > ComposerHostOptions::kMaxThreads) {
        return false;
    }
    *out = static_cast<size_t>(value);
    return true;
}

struct LevelName {
    const char* name;
    int priority;
};

constexpr LevelName kLevels[] = {
        {"verbose", ANDROID_LOG_VERBOSE}, {"debug", ANDROID_LOG_DEBUG}, {"info", ANDROID_LOG_INFO},
        {"warn", ANDROID_LOG_WARN},       {"error", ANDROID_LOG_ERROR},
};

// Matches exactly, lower case only; an unknown name gives nullopt, which parse() reports as an
// error.
std::optional<int> parseLevel(const std::string& text) {
    for (const LevelName& level : kLevels) {
        if (text == level.name) return level.priority;
    }
    return std::nullopt;
}

}  // namespace

bool ComposerHostOptions::parse(int argc, const char* const* argv, std::string* error) {
    // Pairs are held back until the whole line is read, because --config may come after flags that
    // must override its file.
    std::vector<std::pair<std::string, std::string>> flags;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            // Leaves at once with true, before any file is loaded or validated, so a caller has to
            // look at help before using the other fields.
            help = true;
            return true;
        }
        if (flag.rfind("--", 0) != 0 || flag.size() == 2) {
            *error = "unexpected argument '" + flag + "'";
            return false;
        }
        std::string value;
        // Splits at the first '=', so "--trace=a=b" gives the value "a=b", and "--trace=" gives an
        // empty one.
        const auto equals = flag.find('=');
        if (equals != std::string::npos) {
            value = flag.substr(equals + 1);
            flag.resize(equals);
        } else if (i + 1 < argc) {
            // Takes the next argument whatever it looks like: in "--trace --help" the second word
            // is the trace path, not a request for help.
            value = argv[++i];
        } else {
            *error = flag + " needs a value";
            return false;
        }
        if (flag == "--config") {
            // A repeated --config replaces the earlier one; only the last file is loaded.
            configPath = value;
        } else {
            flags.emplace_back(flag, value);
        }
    }
    if (!configPath.empty() && !config.load(configPath, error)) return false;
    // Applied in command-line order, so the last of several equal flags wins, except for --fault,
    // whose names add up.
    for (const auto& [flag, value] : flags) {
        if (flag == "--trace") {
            tracePath = value;
        } else if (flag == "--snapshot") {
            if (value.empty()) {
                *error = "--snapshot needs a file";
                return false;
            }
            snapshotPath = value;
        } else if (flag == "--instance") {
            if (value.empty()) {
                *error = "--instance needs a name";
                return false;
            }
            instance = value;
        } else if (flag == "--log-level") {
            logLevel = parseLevel(value);
            if (!logLevel) {
                *error = "--log-level takes verbose, debug, info, warn or error, not '" + value +
                         "'";
                return false;
            }
        } else if (flag == "--fault") {
            if (!faults.add(value, error)) return false;
        } else if (flag == "--threads") {
            if (!parseThreads(value, &threads)) {
                *error = "--threads takes 1 to " + std::to_string(kMaxThreads);
                return false;
            }
        } else if (!config.set(keyOfFlag(flag), value, error)) {
            *error = flag + ": " + *error;
            return false;
        }
    }
    // Runs once all flags are in, so the final mix of file and flags is judged, not a passing
    // state.
    return config.validate(error);
}

std::string ComposerHostOptions::usage() {
    std::string text =
            "usage: composer-host [--config FILE] [--trace FILE] [--threads N] [--instance NAME]\n"
            "                     [--log-level verbose|debug|info|warn|error]\n"
            "                     [--fault NAME]... [--KEY VALUE | --KEY=VALUE]...\n"
            "Serves vendor.display.config@1.0::IDisplayConfig on a simulated display.\n"
            "--snapshot FILE keeps FILE a PNG of display 0's panel, rewritten after each change.\n"
            "Keys (also accepted in FILE as 'key = value'; '-' and '_' are the same in flags):\n";
    // Built from the key list itself, so the help follows when a key is added there.
    for (const auto& key : BackendConfig::keys()) text += "  " + key + "\n";
    text += "--fault NAME makes the backend break its contract, for conformance tests: " +
            BackendFaults::names() + ".\n";
    text += "Each backend call is logged at DEBUG (tag SimulatedDisplay); --log-level info hides\n"
            "those lines. See samples/composer-host/README.md for the keys' meaning and "
            "defaults.\n";
    return text;
}

std::string ComposerHostOptions::hint() {
    return "`composer-host --help` lists the flags and keys";
}

}  // namespace composer
