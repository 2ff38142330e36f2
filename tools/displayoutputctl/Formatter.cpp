#include "displayoutputctl/Formatter.h"

#include <android/binder_status.h>

#include <array>
#include <cstdio>
#include <utility>

#include "displayoutputctl/JsonText.h"
#include "displayoutputctl/OperationGuide.h"
#include "displayoutputctl/ResultReading.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

// width is the least number of digits, filled with zeros: 1034 at width 4 gives 0x040a, and width
// 0 adds no filling. The longest 32-bit result at these widths is 10 characters, which fits the
// buffer.
std::string hex(uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", width, value);
    return text;
}

std::string exceptionName(int32_t exception) {
    static constexpr std::array<std::pair<int32_t, const char*>, 11> kNames = {{
            {EX_NONE, "EX_NONE"},
            {EX_SECURITY, "EX_SECURITY"},
            {EX_BAD_PARCELABLE, "EX_BAD_PARCELABLE"},
            {EX_ILLEGAL_ARGUMENT, "EX_ILLEGAL_ARGUMENT"},
            {EX_NULL_POINTER, "EX_NULL_POINTER"},
            {EX_ILLEGAL_STATE, "EX_ILLEGAL_STATE"},
            {EX_NETWORK_MAIN_THREAD, "EX_NETWORK_MAIN_THREAD"},
            {EX_UNSUPPORTED_OPERATION, "EX_UNSUPPORTED_OPERATION"},
            {EX_SERVICE_SPECIFIC, "EX_SERVICE_SPECIFIC"},
            {EX_PARCELABLE, "EX_PARCELABLE"},
            {EX_TRANSACTION_FAILED, "EX_TRANSACTION_FAILED"},
    }};
    for (const auto& [code, name] : kNames) {
        if (code == exception) return name;
    }
    // The caller prints the number beside this word, so an unlisted exception can still be told
    // apart.
    return "exception";
}

// An empty name means that no name is known, as statusName() reports it, and leaves the bare
// number.
std::string named(const std::string& name, int32_t value) {
    return name.empty() ? std::to_string(value) : name + " (" + std::to_string(value) + ")";
}

// "1 (ENHANCE_BRIGHT)", "1034 (0x040a: port type DISPLAY_PORT_HDMI (4), mode 10)", or the number.
std::string describeInt(ValueKind kind, int32_t value) {
    std::string text = std::to_string(value);
    if (kind == ValueKind::OutputValue) {
        const OutputValue out = decodeOutputValue(value);
        // A port type without a name is shown by its number alone.
        std::optional<std::string> port = enumName(ValueKind::DisplayPortType, out.portType);
        text += " (" + hex(static_cast<uint32_t>(value), 4) + ": port type " +
                (port ? *port + " (" + std::to_string(out.portType) + ")"
                      : std::to_string(out.portType)) +
                ", mode " + std::to_string(out.mode) + ")";
    } else if (isEnum(kind)) {
        // A value outside the enum is still printed, with a remark that it has no name, because
        // such values may be sent on purpose.
        std::optional<std::string> name = enumName(kind, value);
        text += " (" + (name ? *name : "no " + std::string(enumTypeName(kind)) + " name") + ")";
    }
    return text;
}

std::string describeArgs(const Command& command) {
    std::string text;
    for (size_t i = 0; i < command.args.size(); ++i) {
        const Argument& arg = command.args[i];
        if (i > 0) text += ", ";
        // Arguments are matched to parameters by position; one beyond the parameter list, or one
        // of a raw call, is printed without a name.
        if (command.operation != nullptr && i < command.operation->params.size()) {
            text += command.operation->params[i].name + "=";
        }
        if (arg.type == AidlType::Boolean) {
            text += arg.value != 0 ? "true" : "false";
        } else if (command.operation != nullptr) {
            text += describeInt(parameterKind(*command.operation, i), arg.value);
        } else {
            text += std::to_string(arg.value);
        }
    }
    return text;
}

Json::Value jsonArgs(const Command& command) {
    Json::Value args(Json::objectValue);
    // command.operation must not be null here. The loop stops at the shorter list, since an
    // argument without a parameter has no name to serve as its key.
    for (size_t i = 0; i < command.args.size() && i < command.operation->params.size(); ++i) {
        const Argument& arg = command.args[i];
        const std::string& name = command.operation->params[i].name;
        if (arg.type == AidlType::Boolean) {
            args[name] = arg.value != 0;
        } else {
            args[name] = arg.value;
        }
    }
    return args;
}

Json::Value jsonIntList(const std::vector<int32_t>& values) {
    // Giving the type makes an empty list print as [] and not as null.
    Json::Value list(Json::arrayValue);
    for (int32_t v : values) list.append(v);
    return list;
}

// Keys already in the target are overwritten, so whatever is merged last wins.
void merge(const Json::Value& from, Json::Value* into) {
    for (const std::string& key : from.getMemberNames()) (*into)[key] = from[key];
}

std::string describeList(const std::vector<int32_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    return text + "]";
}

constexpr char kNoVersion[] = "the service's stub does not answer getInterfaceVersion";
constexpr char kNoHash[] = "the service's stub does not answer getInterfaceHash";

}  // namespace

std::string statusName(int32_t status) {
    static constexpr std::array<std::pair<int32_t, const char*>, 17> kNames = {{
            {STATUS_OK, "STATUS_OK"},
            {STATUS_UNKNOWN_ERROR, "STATUS_UNKNOWN_ERROR"},
            {STATUS_NO_MEMORY, "STATUS_NO_MEMORY"},
            {STATUS_INVALID_OPERATION, "STATUS_INVALID_OPERATION"},
            {STATUS_BAD_VALUE, "STATUS_BAD_VALUE"},
            {STATUS_BAD_TYPE, "STATUS_BAD_TYPE"},
            {STATUS_NAME_NOT_FOUND, "STATUS_NAME_NOT_FOUND"},
            {STATUS_PERMISSION_DENIED, "STATUS_PERMISSION_DENIED"},
            {STATUS_NO_INIT, "STATUS_NO_INIT"},
            {STATUS_ALREADY_EXISTS, "STATUS_ALREADY_EXISTS"},
            {STATUS_DEAD_OBJECT, "STATUS_DEAD_OBJECT"},
            {STATUS_FAILED_TRANSACTION, "STATUS_FAILED_TRANSACTION"},
            {STATUS_BAD_INDEX, "STATUS_BAD_INDEX"},
            {STATUS_NOT_ENOUGH_DATA, "STATUS_NOT_ENOUGH_DATA"},
            {STATUS_WOULD_BLOCK, "STATUS_WOULD_BLOCK"},
            {STATUS_TIMED_OUT, "STATUS_TIMED_OUT"},
            {STATUS_UNKNOWN_TRANSACTION, "STATUS_UNKNOWN_TRANSACTION"},
    }};
    for (const auto& [code, name] : kNames) {
        if (code == status) return name;
    }
    // Empty means unknown; named() then falls back to the number.
    return {};
}

// Tells a stub that lacks a transaction from a call that went wrong. formatVersion() reports the
// first as unavailable and only the second as a failure.
bool unanswered(const Reply& reply) {
    return reply.transportStatus == STATUS_UNKNOWN_TRANSACTION;
}

std::string failureText(const Reply& reply) {
    // The transport is judged first: if the transaction itself failed, no answer from the service
    // exists, so the exception fields say nothing. Past this block the failure is one the service
    // answered.
    if (reply.transportStatus != 0) {
        std::string text = "transaction failed: " +
                           named(statusName(reply.transportStatus), reply.transportStatus);
        if (reply.transportStatus == STATUS_DEAD_OBJECT) text += ", the service is gone";
        if (reply.transportStatus == STATUS_TIMED_OUT) text += ", no reply in time (--timeout-ms)";
        if (reply.transportStatus == STATUS_UNKNOWN_TRANSACTION) {
            text += ", the service does not know this code";
        }
        return text;
    }
    std::string text = "service answered " + exceptionName(reply.exception) + " (" +
                       std::to_string(reply.exception) + ")";
    if (reply.errorCode != 0) {
        // With EX_TRANSACTION_FAILED the extra code is a binder status and gets its name; with
        // other exceptions it is printed as a plain number, since its meaning is the service's
        // own.
        text += reply.exception == EX_TRANSACTION_FAILED
                        ? " with " + named(statusName(reply.errorCode), reply.errorCode)
                        : " with code " + std::to_string(reply.errorCode);
    }
    if (!reply.message.empty()) text += ": " + reply.message;
    return text;
}

// Follows the same split as failureText(): the object carries either status or exception, never
// both, so a reader of the JSON can tell a lost transaction from a refused one.
Json::Value failureJson(const Reply& reply) {
    Json::Value json(Json::objectValue);
    json["ok"] = false;
    json["error"] = failureText(reply);
    if (reply.transportStatus != 0) {
        json["status"] = reply.transportStatus;
    } else {
        json["exception"] = reply.exception;
        if (reply.errorCode != 0) json["errorCode"] = reply.errorCode;
    }
    return json;
}

AnswerNotes answerNotes(Transport& service, const Command& command, const Reply& reply,
                        ServiceFacts* facts, const PropertyReader& readProperty) {
    AnswerNotes notes;
    if (command.operation == nullptr || !reply.ok()) return notes;
    knowsTv(facts, readProperty);
    const OperationGuide* guide = guideFor(command.operation->name);
    const int32_t* code = std::get_if<int32_t>(&reply.value);
    if (guide && guide->rule == ResultRule::Status && code && *code != 0) {
        notes.why = explainStatus(service, command, *code, facts, readProperty);
    } else if (guide && guide->negative == NegativeAnswer::HalValueOrCode && code && *code == -1) {
        askHalClient(service, facts);
    }
    notes.facts = facts;
    return notes;
}

std::string formatOperation(const Command& command, const Reply& reply, bool json,
                            const AnswerNotes& notes) {
    const Operation& operation = *command.operation;
    const int32_t* code = std::get_if<int32_t>(&reply.value);
    if (json) {
        Json::Value object(Json::objectValue);
        object["operation"] = operation.name;
        object["code"] = operation.code;
        object["args"] = jsonArgs(command);
        merge(reply.ok() ? readResult(operation, reply, notes.facts).fields : failureJson(reply),
              &object);
        if (reply.ok() && notes.why && code) {
            object["meaning"] = explanationMeaning(*code, *notes.why);
            object["reason"] = notes.why->reason;
            object["cause"] = notes.why->cause;
        }
        if (!notes.warnings.empty()) {
            Json::Value& warnings = object["warnings"] = Json::Value(Json::arrayValue);
            for (const std::string& warning : notes.warnings) warnings.append(warning);
        }
        return jsonLine(object) + "\n";
    }
    const std::string call = operation.name + "(" + describeArgs(command) + ")";
    if (!reply.ok()) return call + " failed: " + failureText(reply) + "\n";
    ResultReading reading = readResult(operation, reply, notes.facts);
    if (notes.why && code) reading.meaning = explanationMeaning(*code, *notes.why);
    std::string text = call + " -> " + resultText(reply);
    if (!reading.meaning.empty()) text += " (" + reading.meaning + ")";
    return text + "\n";
}

std::string formatRaw(const Command& command, const Reply& reply, bool json) {
    std::vector<int32_t> args;
    for (const Argument& arg : command.args) args.push_back(arg.value);
    if (json) {
        Json::Value object(Json::objectValue);
        object["code"] = command.code;
        object["args"] = jsonIntList(args);
        // Only the transport counts as failure here. An exception sent by the service stays
        // visible in the reply's words, whose header comes first, and is left to the reader.
        if (reply.transportStatus != 0) {
            merge(failureJson(reply), &object);
        } else {
            object["reply"] = jsonIntList(reply.words);
        }
        return jsonLine(object) + "\n";
    }
    if (reply.transportStatus != 0) {
        return "call " + std::to_string(command.code) + " failed: " + failureText(reply) + "\n";
    }
    // The form of Android's `service call`, then the same words in decimal.
    std::string text = "Result: Parcel(";
    for (size_t i = 0; i < reply.words.size(); ++i) {
        char word[12];
        // The cast makes negative words print as their 32-bit pattern: -1 becomes ffffffff. Eight
        // digits and the terminator need 9 of the 12 bytes.
        std::snprintf(word, sizeof word, "%08x", static_cast<uint32_t>(reply.words[i]));
        if (i > 0) text += ' ';
        text += word;
    }
    return text + ") = " + describeList(reply.words) + "\n";
}

std::string formatVersion(const Reply& version, const Reply& hash, bool json) {
    // Both pointers are null when the call failed or when the reply holds a value of another type,
    // so the code below needs to test only the pointer before using it. They point into the
    // replies and are used only within this call.
    const int32_t* number = version.ok() ? std::get_if<int32_t>(&version.value) : nullptr;
    const std::string* text = hash.ok() ? std::get_if<std::string>(&hash.value) : nullptr;
    if (json) {
        Json::Value object(Json::objectValue);
        // When both calls failed, only the version's failure is merged, because the two would
        // write the same keys.
        if (!version.ok() && !unanswered(version)) {
            merge(failureJson(version), &object);
        } else if (!hash.ok() && !unanswered(hash)) {
            merge(failureJson(hash), &object);
        }
        // A default Json::Value is null, so version and hash are present in every object, even
        // when one has no value.
        object["version"] = number ? Json::Value(*number) : Json::Value();
        object["hash"] = text ? Json::Value(*text) : Json::Value();
        if (unanswered(version)) object["versionUnavailable"] = kNoVersion;
        if (unanswered(hash)) object["hashUnavailable"] = kNoHash;
        return jsonLine(object) + "\n";
    }
    // The text form stops at the first real failure. A transaction the stub does not know passes
    // both tests and ends up as unavailable in the line below.
    if (!version.ok() && !unanswered(version)) {
        return "getInterfaceVersion failed: " + failureText(version) + "\n";
    }
    if (!hash.ok() && !unanswered(hash)) {
        return "getInterfaceHash failed: " + failureText(hash) + "\n";
    }
    const std::string versionText =
            number ? std::to_string(*number) : std::string("unavailable (") + kNoVersion + ")";
    // Escaped as in JSON, without the quotes: a hash with odd bytes still prints on one line.
    const std::string quoted = text ? jsonQuoted(*text) : std::string();
    const std::string hashText = text ? quoted.substr(1, quoted.size() - 2)
                                      : std::string("unavailable (") + kNoHash + ")";
    return "IDisplayOutputManager version " + versionText + ", hash " + hashText + "\n";
}

std::string formatList(bool json) {
    if (json) {
        Json::Value list(Json::arrayValue);
        for (const Operation& operation : operations()) {
            Json::Value params(Json::arrayValue);
            for (const Parameter& param : operation.params) {
                Json::Value p(Json::objectValue);
                p["name"] = param.name;
                p["type"] = std::string(aidlTypeName(param.type));
                params.append(p);
            }
            Json::Value entry(Json::objectValue);
            entry["name"] = operation.name;
            entry["code"] = operation.code;
            entry["params"] = params;
            entry["result"] = std::string(aidlTypeName(operation.result));
            list.append(entry);
        }
        Json::Value object(Json::objectValue);
        object["operations"] = list;
        object["getInterfaceVersion"] = interfaceVersionCode();
        object["getInterfaceHash"] = interfaceHashCode();
        return jsonLine(object) + "\n";
    }
    std::string text;
    // Only the two fixed columns go through this buffer. The operation's name is appended as a
    // string, so its length cannot cut the line short.
    char line[64];
    for (const Operation& operation : operations()) {
        std::snprintf(line, sizeof line, "%8u  %-8s ", operation.code,
                      std::string(aidlTypeName(operation.result)).c_str());
        text += line + operation.name + "(";
        for (size_t i = 0; i < operation.params.size(); ++i) {
            if (i > 0) text += ", ";
            text += std::string(aidlTypeName(operation.params[i].type)) + " " +
                    operation.params[i].name;
        }
        text += ")\n";
    }
    // These two are not in the operation table, so they are added by hand after the loop. Their
    // codes are shown in hex without zero filling, while the operations' codes are decimal, and
    // both are set right-aligned in the same 8 columns.
    std::snprintf(line, sizeof line, "%8s  %-8s getInterfaceVersion()\n",
                  hex(interfaceVersionCode(), 0).c_str(), "int");
    text += line;
    std::snprintf(line, sizeof line, "%8s  %-8s getInterfaceHash()\n",
                  hex(interfaceHashCode(), 0).c_str(), "String");
    text += line;
    return text;
}

// Text form of the error that formatInputError() gives as JSON; it has no line number and no
// newline, which the caller has to add if they are wanted.
std::string inputErrorLine(const CommandError& error) {
    return error.problem + "; usage: " + error.usage;
}

std::string formatInputError(const CommandError& error, int line) {
    Json::Value object(Json::objectValue);
    object["ok"] = false;
    object["error"] = error.problem;
    object["usage"] = error.usage;
    // A line of 0 or less means that the error has no line to point to, and the key is left out.
    if (line > 0) object["line"] = line;
    return jsonLine(object) + "\n";
}

}  // namespace displayoutputctl
