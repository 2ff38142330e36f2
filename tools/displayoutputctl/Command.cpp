/*
 * Turns the words typed after the tool's name into a ParsedCommand: a command to run, possibly
 * with warnings, or a problem with the usage line to show beside it. parseCommand settles the
 * spelling of the first word and hands the whole list to one parser per kind of command, and names
 * it does not know as the tool's own are looked up among the operations. The parsers report
 * through success and failure and carry nothing out themselves. They share no mutable state, and
 * they index words[0] unchecked, so the list they get must not be empty.
 */
#include "displayoutputctl/Command.h"

#include <algorithm>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/OperationGuide.h"
#include "displayoutputctl/Quote.h"
#include "displayoutputctl/Suggest.h"
#include "displayoutputctl/ValueChecks.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

constexpr char kTool[] = "displayoutputctl";
constexpr int kMinWatchIntervalMs = 10;
// 3,600,000 ms, one hour. parseBounded accepts both bounds themselves.
constexpr int kMaxWatchIntervalMs = 60 * 60 * 1000;

std::string operationHint() {
    return std::string(kTool) + " <operation> ARGS...; `" + kTool + " list` shows the operations";
}

const std::string& rawUsage() {
    static const std::string usage =
            std::string(kTool) + " call CODE [i32 N | bool B]...  (e.g. call 6 i32 0 i32 7)";
    return usage;
}

std::string dumpUsage() {
    return std::string(kTool) + " dump [--hal] [--json] [DISPLAY...]";
}

std::string watchUsage() {
    return std::string(kTool) + " watch [--interval MS] [--count N] [--hal] [--json] [DISPLAY...]";
}

// The command member stays as a new ParsedCommand has it; the error is what tells the caller that
// parsing failed.
ParsedCommand failure(std::string problem, std::string usage) {
    ParsedCommand parsed;
    parsed.error = {std::move(problem), std::move(usage)};
    return parsed;
}

// Warnings are not taken here: parseOperation, which collects some, sets them on the result
// afterwards.
ParsedCommand success(Command command) {
    ParsedCommand parsed;
    parsed.command = std::move(command);
    return parsed;
}

// Adds a plain "s" for any count but one: 0 gives "0 arguments", 1 gives "1 argument". A word with
// an irregular plural would come out wrong, so pass regular ones.
std::string plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

bool isHelpFlag(const std::string& word) {
    return word == "--help" || word == "-h";
}

// The pool for "did you mean" suggestions in parseHelp and parseCommand: operations as well as the
// tool's own commands, since either may be meant in both places.
std::vector<std::string> knownNames() {
    std::vector<std::string> names;
    for (const Operation& operation : operations()) names.push_back(operation.name);
    for (const std::string& name : commandNames()) names.push_back(name);
    return names;
}

std::vector<std::string> enumeratorNames(ValueKind kind) {
    std::vector<std::string> names;
    for (const Enumerator& e : enumerators(kind)) names.push_back(e.name);
    return names;
}

// A number, or for an enum parameter one of its enumerators by name in any case.
std::optional<int32_t> parseIntParameter(const ParameterGuide* guide, const std::string& word,
                                         std::string* problem) {
    // Without a guide the parameter counts as a plain number, so no names are accepted for it.
    const ValueKind kind = guide ? guide->kind : ValueKind::Plain;
    if (isEnum(kind)) {
        if (std::optional<int32_t> value = enumValue(kind, word)) return value;
        // A word that starts like a number goes on to parseInt32 even when it is malformed, so
        // "12x" gets a complaint about the number and not a list of similar names. An empty word
        // does not count as numeric and is reported here.
        const bool numeric = !word.empty() && (word[0] == '-' || word[0] == '+' ||
                                               (word[0] >= '0' && word[0] <= '9'));
        if (!numeric) {
            *problem = quote(word) + " is no " + std::string(enumTypeName(kind)) +
                       " name nor a number" + didYouMean(closestNames(word, enumeratorNames(kind)));
            return std::nullopt;
        }
    }
    return parseInt32(word, problem);
}

// What to warn about a value that goes out as given.
std::optional<std::string> outsideDocumented(const Operation& operation,
                                             const ParameterGuide& guide, int32_t value) {
    // The checks below run in order and the first that applies is returned, so a value gets at
    // most one warning from here. None of them changes or rejects the value.
    const std::string name(guide.name);
    if (isEnum(guide.kind) && !enumName(guide.kind, value)) {
        return name + " " + std::to_string(value) + " names no " +
               std::string(enumTypeName(guide.kind)) + "; sent as it is (`" + kTool + " help " +
               operation.name + "` lists the names)";
    }
    if (guide.kind == ValueKind::OutputValue) {
        const OutputValue out = decodeOutputValue(value);
        if (!enumName(ValueKind::DisplayPortType, out.portType)) {
            return name + ": port type " + std::to_string(out.portType) +
                   " in bits 8-15 is no DisplayPortType; sent as it is";
        }
        // Shifted as unsigned, so that a negative value shows its high bits as they are: 65536
        // leaves 1 and -1 leaves 65535, both warned about, while 65535 leaves 0 and passes.
        if ((static_cast<uint32_t>(value) >> 16) != 0) {
            return name + ": bits 16-31 are set; the service ignores them";
        }
    }
    // Both ends of the range are inside it; a parameter without a documented range skips the
    // check.
    if (guide.range && (value < guide.range->min || value > guide.range->max)) {
        return name + " " + std::to_string(value) + " is outside " +
               std::to_string(guide.range->min) + " to " + std::to_string(guide.range->max) +
               "; sent as it is";
    }
    return std::nullopt;
}

ParsedCommand parseOperation(const Operation& operation, const std::vector<std::string>& words) {
    // Looked for before the arguments are counted, so a help flag in any position wins over a
    // wrong number of arguments or a bad value.
    if (std::any_of(words.begin() + 1, words.end(), isHelpFlag)) {
        Command command;
        command.kind = CommandKind::Help;
        command.topic = operation.name;
        return success(std::move(command));
    }
    const size_t given = words.size() - 1;
    if (given != operation.params.size()) {
        return failure(operation.name + " takes " + plural(operation.params.size(), "argument") +
                               ", got " + std::to_string(given),
                       operationUsage(operation));
    }
    // The guide only adds enum names and warnings. It may be null, and its parameter list may be
    // shorter than the operation's, which is why the lookup in the loop checks both.
    const OperationGuide* guide = guideFor(operation.name);
    Command command;
    command.kind = CommandKind::Operation;
    // Kept as a pointer, not a copy: the operation has to outlive the command. parseCommand passes
    // one it got from findOperationIgnoringCase, not a local.
    command.operation = &operation;
    command.code = operation.code;
    std::vector<std::string> warnings;
    for (size_t i = 0; i < operation.params.size(); ++i) {
        const Parameter& param = operation.params[i];
        const ParameterGuide* paramGuide =
                guide && i < guide->params.size() ? &guide->params[i] : nullptr;
        const std::string& word = words[i + 1];
        std::string problem;
        Argument arg{param.type, 0};
        if (param.type == AidlType::Int) {
            std::optional<int32_t> value = parseIntParameter(paramGuide, word, &problem);
            if (!value) {
                return failure(param.name + ": " + problem, operationUsage(operation));
            }
            arg.value = *value;
            if (paramGuide) {
                if (std::optional<std::string> w =
                            outsideDocumented(operation, *paramGuide, *value)) {
                    warnings.push_back(*w);
                }
            }
        } else if (param.type == AidlType::Boolean) {
            std::optional<bool> value = parseBool(word, &problem);
            if (!value) {
                return failure(param.name + ": " + problem, operationUsage(operation));
            }
            // A boolean travels in the same int32 field as a number; the type beside it makes
            // BinderTransport::transact write it as a bool.
            arg.value = *value ? 1 : 0;
        } else {
            // Refused here because transact writes whatever is not Boolean as an int32, which
            // would send a parameter of another type in the wrong form.
            return failure(param.name + ": parameters of type " +
                                   std::string(aidlTypeName(param.type)) + " are not supported",
                           operationUsage(operation));
        }
        command.args.push_back(arg);
    }
    // Needs the complete argument list, so it runs after the loop and before the command is moved
    // away below. Its warnings follow those about single parameters.
    for (std::string& warning : readBackWarnings(operation, command.args)) {
        warnings.push_back(std::move(warning));
    }
    ParsedCommand parsed = success(std::move(command));
    parsed.warnings = std::move(warnings);
    return parsed;
}

ParsedCommand parseRaw(const std::vector<std::string>& words) {
    if (words.size() < 2) return failure("call needs a transaction code", rawUsage());
    std::string problem;
    std::optional<uint32_t> code = parseTransactionCode(words[1], &problem);
    if (!code) return failure(problem, rawUsage());
    Command command;
    command.kind = CommandKind::Raw;
    command.code = *code;
    // Words from index 2 on are type and value pairs. For "call 6 i32 0 i32 7" the loop stops at 2
    // and 4 and yields two arguments; for "call 6 i32" it finds no word at index 3 and fails
    // before looking at the type.
    for (size_t i = 2; i < words.size(); i += 2) {
        const std::string& type = words[i];
        if (i + 1 >= words.size()) {
            return failure(quote(type) + " needs a value after it", rawUsage());
        }
        const std::string& word = words[i + 1];
        Argument arg;
        if (type == "i32") {
            // Numbers go in without a guide: a raw call takes no enum names and gives no warnings
            // about ranges.
            std::optional<int32_t> value = parseInt32(word, &problem);
            if (!value) return failure(problem, rawUsage());
            arg = {AidlType::Int, *value};
        } else if (type == "bool") {
            std::optional<bool> value = parseBool(word, &problem);
            if (!value) return failure(problem, rawUsage());
            arg = {AidlType::Boolean, *value ? 1 : 0};
        } else {
            return failure("unknown argument type " + quote(type) + " (i32 or bool)", rawUsage());
        }
        command.args.push_back(arg);
    }
    return success(std::move(command));
}

ParsedCommand parseNoArguments(CommandKind kind, const std::vector<std::string>& words) {
    if (words.size() == 2 && isHelpFlag(words[1])) {
        // Only the topic is set: kind keeps its default, the same one parseHelp relies on for a
        // bare "help". Changing that default in Command would change what these paths return.
        Command command;
        command.topic = words[0];
        return success(std::move(command));
    }
    if (words.size() != 1) {
        return failure(words[0] + " takes no arguments, got " + std::to_string(words.size() - 1),
                       std::string(kTool) + " " + words[0]);
    }
    Command command;
    command.kind = kind;
    return success(std::move(command));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters alone, whatever the locale: 'A' (65) becomes 'a' (97), and other
        // bytes must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A command of the tool's own typed in any case, as the tool spells it.
std::string commandSpelling(const std::string& word) {
    for (const std::string& name : commandNames()) {
        if (sameIgnoringCase(name, word)) return name;
    }
    // Anything else comes back as typed, so operations can still be looked up and errors quote the
    // user's own word.
    return word;
}

ParsedCommand parseHelp(const std::vector<std::string>& words) {
    Command command;
    if (words.size() == 1) return success(std::move(command));
    const std::string usage = std::string(kTool) + " help [OPERATION | COMMAND]";
    if (words.size() > 2)
        return failure("help takes one topic, got " + plural(words.size() - 1, "word"), usage);
    // The topic is stored in its declared spelling, whatever case was typed, so whoever reads it
    // can compare it exactly.
    const Operation* operation = findOperationIgnoringCase(words[1]);
    const std::string topic = operation ? operation->name : commandSpelling(words[1]);
    const std::vector<std::string>& commands = commandNames();
    if (operation == nullptr &&
        std::find(commands.begin(), commands.end(), topic) == commands.end()) {
        return failure("no help for " + quote(topic) + didYouMean(closestNames(topic, knownNames())),
                       usage);
    }
    command.topic = topic;
    return success(std::move(command));
}

std::optional<int> parseBounded(const std::string& flag, const std::string& word, int min, int max,
                                std::string* problem) {
    std::optional<int32_t> value = parseInt32(word, problem);
    if (!value) {
        *problem = flag + ": " + *problem;
        return std::nullopt;
    }
    // With the limits for --interval, 10 and 3600000 pass, while 9 fails with "--interval takes 10
    // to 3600000".
    if (*value < min || *value > max) {
        *problem = flag + " takes " + std::to_string(min) + " to " + std::to_string(max);
        return std::nullopt;
    }
    return *value;
}

// dump and watch: their flags, then display numbers.
ParsedCommand parseDump(CommandKind kind, const std::vector<std::string>& words) {
    const bool watch = kind == CommandKind::Watch;
    const std::string usage = watch ? watchUsage() : dumpUsage();
    Command command;
    command.kind = kind;
    // Flags and display numbers may come in any order, and a repeated --interval or --count
    // replaces the earlier value. Parsing ends at the first help flag or error, whichever comes
    // first.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        std::string problem;
        if (isHelpFlag(word)) {
            Command help;
            help.topic = words[0];
            return success(std::move(help));
        } else if (word == "--hal") {
            command.hal = true;
        } else if (word == "--json") {
            command.json = true;
        } else if (watch && (word == "--interval" || word == "--count")) {
            // Guards the ++i below, which takes the next word as the value whatever it looks like:
            // in "--interval --json" the second flag is read as a number and refused.
            if (i + 1 >= words.size()) return failure(word + " needs a number", usage);
            const bool interval = word == "--interval";
            std::optional<int> value =
                    interval ? parseBounded(word, words[++i], kMinWatchIntervalMs,
                                            kMaxWatchIntervalMs, &problem)
                             : parseBounded(word, words[++i], 1, 1000000, &problem);
            if (!value) return failure(problem, usage);
            (interval ? command.intervalMs : command.count) = *value;
        } else if (!word.empty() && word[0] == '-' &&
                   (word.size() == 1 || word[1] < '0' || word[1] > '9')) {
            // A dash followed by a digit does not come here but is parsed as a display, so "-1" is
            // a number while "-" and "-x" are unknown options. For dump, --interval and --count
            // end here too.
            return failure("unknown option " + quote(word) + " of " + words[0], usage);
        } else {
            std::optional<int32_t> display = parseInt32(word, &problem);
            if (!display) return failure("display: " + problem, usage);
            // Repeated displays are dropped and the order of first mention is kept: "dump 1 0 1"
            // gives 1, 0.
            if (std::find(command.displays.begin(), command.displays.end(), *display) ==
                command.displays.end()) {
                command.displays.push_back(*display);
            }
        }
    }
    return success(std::move(command));
}

ParsedCommand parseCompletion(const std::vector<std::string>& words) {
    const std::string usage = std::string(kTool) + " completion bash|zsh";
    if (words.size() == 2 && isHelpFlag(words[1])) {
        Command help;
        help.topic = words[0];
        return success(std::move(help));
    }
    if (words.size() != 2 || (words[1] != "bash" && words[1] != "zsh")) {
        return failure("completion takes the shell's name, bash or zsh", usage);
    }
    Command command;
    command.kind = CommandKind::Completion;
    command.shell = words[1];
    return success(std::move(command));
}

ParsedCommand parsePersisted(const std::vector<std::string>& words) {
    const std::string usage = std::string(kTool) + " persisted [tv | default] [--json]";
    Command command;
    command.kind = CommandKind::Persisted;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (isHelpFlag(word)) {
            Command help;
            help.topic = words[0];
            return success(std::move(help));
        } else if (word == "--json") {
            command.json = true;
        } else if ((word == "tv" || word == "default") && !command.tv) {
            // A platform is taken once: after "tv", a second platform word as in "persisted tv
            // default" falls through to the error below.
            command.tv = word == "tv";
        } else {
            return failure(
                    "persisted takes a platform, tv or default, and --json; got " + quote(word),
                    usage);
        }
    }
    return success(std::move(command));
}

}  // namespace

// Feeds spelling, help topics and suggestions, but not dispatch: a name added here also needs its
// branch in parseCommand. "__complete" is handled there yet not listed, so it is neither suggested
// nor matched in another case.
const std::vector<std::string>& commandNames() {
    static const std::vector<std::string> names = {"dump", "status",    "watch",
                                                   "list", "version",   "call",
                                                   "help", "persisted", "completion"};
    return names;
}

const Operation* findOperationIgnoringCase(std::string_view name) {
    // An exact match goes first, so names that differ only in case would each still be found by
    // their own spelling.
    if (const Operation* exact = findOperation(name)) return exact;
    for (const Operation& operation : operations()) {
        if (sameIgnoringCase(operation.name, name)) return &operation;
    }
    return nullptr;
}

std::string parameterUsage(const Operation& operation) {
    std::string usage;
    for (size_t i = 0; i < operation.params.size(); ++i) {
        const Parameter& param = operation.params[i];
        const ValueKind kind = parameterKind(operation, i);
        if (!usage.empty()) usage += ' ';
        // An enum parameter shows its enum's type name instead of the AIDL type, which tells the
        // user that names are accepted as well as numbers.
        const std::string type = isEnum(kind) ? std::string(enumTypeName(kind))
                                              : std::string(aidlTypeName(param.type));
        usage += "<" + param.name + ":" + type + ">";
    }
    return usage;
}

std::string operationUsage(const Operation& operation) {
    std::string usage = std::string(kTool) + " " + operation.name;
    const std::string params = parameterUsage(operation);
    if (!params.empty()) usage += " " + params;
    return usage;
}

ParsedCommand parseCommand(const std::vector<std::string>& typed) {
    if (typed.empty()) {
        return failure("no operation given",
                       std::string(kTool) + " <operation> ARGS... (see list)");
    }
    // Copied so that the first word can be respelled. The name below refers into this copy, so the
    // list must not change after that.
    std::vector<std::string> words = typed;
    words[0] = commandSpelling(words[0]);
    const std::string& name = words[0];
    if (name == "list") return parseNoArguments(CommandKind::List, words);
    if (name == "version") return parseNoArguments(CommandKind::Version, words);
    if (name == "help") return parseHelp(words);
    if (name == "call") {
        // Caught here because parseRaw would read the flag as a transaction code. parseHelp
        // receives it as if "help call" had been typed.
        if (words.size() == 2 && isHelpFlag(words[1])) return parseHelp({"help", "call"});
        return parseRaw(words);
    }
    // "status" is another name for dump; words[0] keeps the name used, so help and option errors
    // mention that one.
    if (name == "dump" || name == "status") return parseDump(CommandKind::Dump, words);
    if (name == "watch") return parseDump(CommandKind::Watch, words);
    if (name == "completion") return parseCompletion(words);
    if (name == "persisted") return parsePersisted(words);
    if (name == "__complete") {
        Command command;
        command.kind = CommandKind::Complete;
        // Passed on unparsed, as the words being completed may be unfinished or wrong. The list
        // may be empty.
        command.words.assign(words.begin() + 1, words.end());
        return success(std::move(command));
    }
    // Comes after the tool's own commands, so an operation sharing a name with one of them could
    // be reached only by its code, through call.
    if (const Operation* operation = findOperationIgnoringCase(name)) {
        return parseOperation(*operation, words);
    }
    return failure("unknown operation " + quote(name) + didYouMean(closestNames(name, knownNames())),
                   operationHint());
}

}  // namespace displayoutputctl
