#include "displayoutputctl/Help.h"

#include <cstdio>
#include <vector>

#include "displayoutputctl/Command.h"
#include "displayoutputctl/OperationGuide.h"
#include "displayoutputctl/PersistedSettings.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

constexpr char kTool[] = "displayoutputctl";

// The closing space is added even when the text is wider than the column, so neighbouring columns
// never run together. A padded column therefore takes at least width + 1 characters.
std::string padded(std::string_view text, size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out + " ";
}

constexpr size_t kWidth = 100;
constexpr size_t kDetailIndent = 30;

// The words broken into lines of at most kWidth, each indented by indent.
std::string wrapped(const std::vector<std::string>& words, size_t indent) {
    std::string out;
    std::string line(indent, ' ');
    for (const std::string& word : words) {
        // The first test keeps a word that is too long by itself from leaving a blank line before
        // it; such a word gets a line of its own and overruns the width. At indent 30, a line of
        // 90 characters still takes a word of 9 (90 + 1 + 9 = 100), but a word of 10 moves to the
        // next line.
        if (line.size() > indent && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.assign(indent, ' ');
        }
        if (line.size() > indent) line += ' ';
        line += word;
    }
    return out + line + "\n";
}

// Keeps empty parts, so empty text gives one empty part and a separator at the end gives a last
// empty one. The separator must not be empty, or pos would never advance.
std::vector<std::string> splitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(separator, pos);
        if (end == std::string_view::npos) end = text.size();
        parts.emplace_back(text.substr(pos, end - pos));
        pos = end + separator.size();
    }
    return parts;
}

std::string wrapped(std::string_view text, size_t indent) {
    return wrapped(splitAt(text, " "), indent);
}

// "NAME (n)," stays on one line.
std::string wrappedEnumerators(ValueKind kind, size_t indent) {
    std::vector<std::string> words;
    for (const Enumerator& e : enumerators(kind)) {
        words.push_back(e.name + " (" + std::to_string(e.value) + "),");
    }
    // Turns the comma after the last enumerator into a semicolon before the closing remark. The
    // enum needs at least one enumerator, because back() on an empty vector is undefined.
    words.back().back() = ';';
    for (const std::string& word : splitAt("names in any case, other numbers pass through with a "
                                           "warning",
                                           " ")) {
        words.push_back(word);
    }
    return wrapped(words, indent);
}

std::string exampleValue(const Parameter& param, ValueKind kind) {
    if (param.type == AidlType::Boolean) return "true";
    // Takes the second enumerator; an enum with fewer than two falls through to the plain numbers
    // below.
    if (isEnum(kind) && enumerators(kind).size() > 1) return enumerators(kind)[1].name;
    if (kind == ValueKind::OutputValue) return "0x040a";
    if (param.name == "display") return "0";
    return "1";
}

std::string operationHelp(const Operation& operation) {
    const OperationGuide* guide = guideFor(operation.name);
    std::string text = "usage: " + operationUsage(operation) + "\n";
    if (guide) text += wrapped(guide->summary, 0);
    text += "Transaction " + std::to_string(operation.code) + ".";
    if (!operation.params.empty())
        text += " Parameters:\n";
    else
        text += "\n";
    for (size_t i = 0; i < operation.params.size(); ++i) {
        const Parameter& param = operation.params[i];
        const ParameterGuide* p = guide && i < guide->params.size() ? &guide->params[i] : nullptr;
        const ValueKind kind = p ? p->kind : ValueKind::Plain;
        std::string type = std::string(aidlTypeName(param.type));
        if (isEnum(kind)) type = std::string(enumTypeName(kind));
        text += "  " + padded(param.name, 10) + padded(type, kDetailIndent - 14) +
                (p ? std::string(p->meaning) : std::string()) + "\n";
        if (param.type == AidlType::Boolean) {
            text += wrapped("true, false, 1 or 0", kDetailIndent);
        } else if (isEnum(kind)) {
            text += wrappedEnumerators(kind, kDetailIndent);
        } else if (p && p->range) {
            text += wrapped(std::to_string(p->range->min) + " to " + std::to_string(p->range->max) +
                                    "; others pass through with a warning",
                            kDetailIndent);
        } else {
            text += wrapped("decimal or 0x hex, 32 bits", kDetailIndent);
        }
    }
    if (guide) text += "Answers " + std::string(ruleText(guide->rule)) + ".\n";
    const std::vector<std::string> kept = persistenceHelp(operation.name);
    if (!kept.empty()) {
        text += "Across a restart (`" + std::string(kTool) + " persisted` lists every setting):\n";
        for (const std::string& line : kept) text += wrapped(line, 2);
    }
    std::string example = std::string(kTool) + " " + operation.name;
    for (size_t i = 0; i < operation.params.size(); ++i) {
        example += " " + exampleValue(operation.params[i], parameterKind(operation, i));
    }
    return text + "Example: " + example + "\n";
}

// Both views point at string literals, which live as long as the program, so the table owns
// nothing and can be constexpr.
struct CommandHelp {
    std::string_view name;
    std::string_view text;
};

// The tool's own commands.
constexpr CommandHelp kCommandHelp[] = {
        {"dump",
         "usage: displayoutputctl dump [--hal] [--json] [DISPLAY...]\n"
         "The whole state on one screen: the service and platform, and for each display its port\n"
         "type, output value, supported and active modes, pixel format, dataspace, HDMI settings,\n"
         "3D mode, margins, enhancement items and noise reduction; then the service-wide picture\n"
         "settings and the HDCP state. Each item shows its value and meaning.\n"
         "  DISPLAY  displays to show; default: those that report a port type among 0 to 7,\n"
         "           else 0 and 1\n"
         "  --hal    add the HAL's own dumpDebugInfo text, fetched from IDisplayConfig/default\n"
         "  --json   the same as one JSON object on one line\n"
         "Exit status 1 when the service or (with --hal) the HAL cannot be reached, 3 when a\n"
         "display named answers no port type. `status` is another name for dump.\n"},
        {"status", "status is another name for dump; see `displayoutputctl help dump`.\n"},
        {"watch",
         "usage: displayoutputctl watch [--interval MS] [--count N] [--hal] [--json] [DISPLAY...]\n"
         "The dump every MS milliseconds (default 1000), each line that changed since the last\n"
         "round marked with * and its old value. --count N stops after N rounds; otherwise it\n"
         "runs until interrupted. With --json each round is one line: {round, changed, state}.\n"
         "A service that goes away is reported and looked for again in the next round.\n"},
        {"list",
         "usage: displayoutputctl list\n"
         "Every operation with its transaction code, result type and parameters.\n"},
        {"version",
         "usage: displayoutputctl version\n"
         "The interface version and hash the service's stub reports; one its stub does not\n"
         "answer shows as unavailable, which is no failure.\n"},
        {"call",
         "usage: displayoutputctl call CODE [i32 N | bool B]...\n"
         "A raw transaction, like Android's `service call`: the reply's words, status header\n"
         "first. Exit status 1 only when the transaction itself fails.\n"},
        {"help", "usage: displayoutputctl help [OPERATION | COMMAND]   or   OPERATION --help\n"},
        {"persisted",
         "usage: displayoutputctl persisted [tv | default] [--json]\n"
         "Which settings outlast a restart of the service: the property each is stored in, when\n"
         "its setter stores it, its value now and what the next start does with it; then the\n"
         "settings no property keeps. The first line names the settings a start restores. The\n"
         "platform is this one (ro.build.characteristics) unless named. Needs no service.\n"},
        {"completion",
         "usage: displayoutputctl completion bash|zsh\n"
         "Prints the completion of operations, enum names and flags for bash or zsh; mode\n"
         "parameters also get the modes the running service lists for the display. Load it with\n"
         "  source <(displayoutputctl completion bash)     (zsh: after compinit)\n"
         "or install it:\n"
         "  displayoutputctl completion bash > ~/.local/share/bash-completion/completions/"
         "displayoutputctl\n"
         "  displayoutputctl completion zsh > \"${fpath[1]}/_displayoutputctl\"\n"},
};

}  // namespace

std::string usageText() {
    return std::string("usage: ") + kTool +
           " [--json] [--wait-ms N] [--timeout-ms N] <operation> ARGS...\n"
           "       " +
           kTool +
           " [OPTIONS] dump [--hal] [DISPLAY...] | watch [--interval MS] ...\n"
           "       " +
           kTool +
           " [OPTIONS] list | version | call CODE [i32 N | bool B]...\n"
           "       " +
           kTool +
           " [OPTIONS] --stdin | -   (one call per line from standard input)\n"
           "       " +
           kTool +
           " help [OPERATION | COMMAND] | persisted | completion bash|zsh\n"
           "Calls IDisplayOutputManager by operation name; ints are decimal or 0x hex, enum\n"
           "parameters also take their names in any case (ENHANCE_BRIGHT), booleans\n"
           "true/false/1/0. `list` shows every operation, `help OPERATION` one of them.\n"
           "--wait-ms bounds the wait for the service to appear (default 1000 ms), --timeout-ms\n"
           "the wait for each reply (default 10000 ms).\n"
           "Exit status: 0 done; 1 no service, or a transaction that failed; 2 bad input;\n"
           "3 the operation answered a failure (a status other than 0, or an error value; a\n"
           "negative answer that may also be a value shows as ambiguous and is no failure).\n"
           "A refusal says its cause where the service's answers show it (\"reason\" in JSON).\n"
           "With --stdin the status is the most serious of its lines: 1, then 2, then 3.\n";
}

std::optional<std::string> helpText(std::string_view topic) {
    if (topic.empty()) return usageText();
    // Operations are looked up before the tool's own commands, so an operation with the same name
    // as a command would hide that command's page.
    if (const Operation* operation = findOperation(topic)) return operationHelp(*operation);
    for (const CommandHelp& help : kCommandHelp) {
        // Command names have to match exactly, including case.
        if (help.name == topic) return std::string(help.text);
    }
    // Tells the caller that the topic is unknown, which differs from an empty topic, answered with
    // the general usage.
    return std::nullopt;
}

}  // namespace displayoutputctl
