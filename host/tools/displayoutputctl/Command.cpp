/*
 * Turns the words of one call into a ParsedCommand that carries either a Command or a problem with
 * its usage text. parseCommand picks the parser by the first word: the fixed words come first, and
 * other names are looked up in the operation table. Named operations are checked against their
 * declared parameters, while `call` takes a bare code and typed pairs. Nothing is printed here;
 * problems go back to the caller through failure().
 */
#include "displayoutputctl/Command.h"

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Quote.h"

namespace displayoutputctl {

namespace {

constexpr char kTool[] = "displayoutputctl";

std::string operationUsage(const Operation& operation) {
    std::string usage = std::string(kTool) + " " + operation.name;
    const std::string params = parameterUsage(operation);
    // An operation without parameters gets no trailing space.
    if (!params.empty()) usage += " " + params;
    return usage;
}

std::string operationHint() {
    return std::string(kTool) + " <operation> ARGS...; `" + kTool + " list` shows the operations";
}

// Built on the first call and kept, so the returned reference stays valid for every caller.
const std::string& rawUsage() {
    static const std::string usage =
            std::string(kTool) + " call CODE [i32 N | bool B]...  (e.g. call 6 i32 0 i32 7)";
    return usage;
}

ParsedCommand failure(std::string problem, std::string usage) {
    ParsedCommand parsed;
    parsed.error = {std::move(problem), std::move(usage)};
    return parsed;
}

ParsedCommand success(Command command) {
    ParsedCommand parsed;
    parsed.command = std::move(command);
    return parsed;
}

// 1 gives "1 argument"; 0 and 2 give "0 arguments" and "2 arguments".
std::string plural(size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// words[0] is the operation's name, so words must not be empty, or the subtraction would wrap
// around. Comparing the counts first keeps words[i + 1] in range in the loop below.
ParsedCommand parseOperation(const Operation& operation, const std::vector<std::string>& words) {
    const size_t given = words.size() - 1;
    if (given != operation.params.size()) {
        return failure(operation.name + " takes " + plural(operation.params.size(), "argument") +
                               ", got " + std::to_string(given),
                       operationUsage(operation));
    }
    Command command;
    command.kind = CommandKind::Operation;
    // Only the address is stored, so the operation must outlive the command.
    command.operation = &operation;
    command.code = operation.code;
    for (size_t i = 0; i < operation.params.size(); ++i) {
        const Parameter& param = operation.params[i];
        const std::string& word = words[i + 1];
        std::string problem;
        Argument arg{param.type, 0};
        if (param.type == AidlType::Int) {
            std::optional<int32_t> value = parseInt32(word, &problem);
            if (!value) {
                return failure(param.name + ": " + problem, operationUsage(operation));
            }
            arg.value = *value;
        } else if (param.type == AidlType::Boolean) {
            std::optional<bool> value = parseBool(word, &problem);
            if (!value) {
                return failure(param.name + ": " + problem, operationUsage(operation));
            }
            // Booleans share the integer field as 1 or 0; the type stored beside it tells later
            // code how to show the value.
            arg.value = *value ? 1 : 0;
        } else {
            // A parameter of another type ends the parse here, so no command is built with a value
            // of the wrong type.
            return failure(param.name + ": parameters of type " +
                                   std::string(aidlTypeName(param.type)) + " are not supported",
                           operationUsage(operation));
        }
        command.args.push_back(arg);
    }
    return success(std::move(command));
}

// Arguments come in pairs of type and value after the code. For `call 6 i32 0 i32 7` the code is
// 6, i = 2 reads "i32" and "0", and i = 4 reads "i32" and "7". No operation is attached, so the
// arguments are not compared with what that code expects.
ParsedCommand parseRaw(const std::vector<std::string>& words) {
    if (words.size() < 2) return failure("call needs a transaction code", rawUsage());
    std::string problem;
    std::optional<uint32_t> code = parseTransactionCode(words[1], &problem);
    if (!code) return failure(problem, rawUsage());
    Command command;
    command.kind = CommandKind::Raw;
    command.code = *code;
    for (size_t i = 2; i < words.size(); i += 2) {
        const std::string& type = words[i];
        // Catches a type at the very end: `call 6 i32` has three words, so at i = 2 there is no
        // words[3]. The test precedes the type check, so an unknown type without a value is
        // reported as lacking its value.
        if (i + 1 >= words.size()) {
            return failure(quote(type) + " needs a value after it", rawUsage());
        }
        const std::string& word = words[i + 1];
        Argument arg;
        if (type == "i32") {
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
    // The command word itself is in words, hence 1 and not 0: `list all` has two words and is
    // reported as "got 1".
    if (words.size() != 1) {
        return failure(words[0] + " takes no arguments, got " + std::to_string(words.size() - 1),
                       std::string(kTool) + " " + words[0]);
    }
    Command command;
    command.kind = kind;
    return success(std::move(command));
}

}  // namespace

// Returns an empty string when there are no parameters, which operationUsage relies on.
std::string parameterUsage(const Operation& operation) {
    std::string usage;
    for (const Parameter& param : operation.params) {
        if (!usage.empty()) usage += ' ';
        usage += "<" + param.name + ":" + std::string(aidlTypeName(param.type)) + ">";
    }
    return usage;
}

// The default waits are literal text here, not taken from constants, so a change to either has to
// be repeated in this string.
std::string usageText() {
    return std::string("usage: ") + kTool +
           " [--json] [--wait-ms N] [--timeout-ms N] <operation> ARGS...\n"
           "       " +
           kTool +
           " [OPTIONS] list | version | call CODE [i32 N | bool B]...\n"
           "       " +
           kTool +
           " [OPTIONS] --stdin | -   (one call per line from standard input)\n"
           "Calls IDisplayOutputManager by operation name; ints are decimal or 0x hex, booleans\n"
           "true/false/1/0. `list` shows every operation with its code and parameters.\n"
           "--wait-ms bounds the wait for the service to appear (default 1000 ms), --timeout-ms\n"
           "the wait for each reply (default 10000 ms).\n";
}

ParsedCommand parseCommand(const std::vector<std::string>& words) {
    // Must come before words[0] is read; the parsers called below also count on at least one word.
    if (words.empty()) {
        return failure("no operation given",
                       std::string(kTool) + " <operation> ARGS... (see list)");
    }
    const std::string& name = words[0];
    // The fixed words win over the table, so an operation with one of these names could not be
    // called by name.
    if (name == "list") return parseNoArguments(CommandKind::List, words);
    if (name == "version") return parseNoArguments(CommandKind::Version, words);
    if (name == "help") return parseNoArguments(CommandKind::Help, words);
    if (name == "call") return parseRaw(words);
    if (const Operation* operation = findOperation(name)) return parseOperation(*operation, words);
    return failure("unknown operation " + quote(name), operationHint());
}

}  // namespace displayoutputctl
