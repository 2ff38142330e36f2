/*
 * Builds the text or JSON that shows what a call did, and returns it as strings without printing
 * anything. For a named operation the declared parameter and result kinds are used to label
 * numbers; a raw call has no such description, so its reply is shown as plain words. Failures of
 * both sorts get their wording from failureText, which looks at the transport status before the
 * service's exception. The JSON forms carry the same wording under "error" and add the numbers
 * under separate keys.
 */
#include "displayoutputctl/Formatter.h"

#include <android/binder_status.h>

#include <array>
#include <cstdio>
#include <utility>

#include "displayoutputctl/Json.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

// width counts the digits after "0x": hex(10, 4) gives "0x000a", and a width of 0 means no
// padding. Eight digits with prefix and terminator take 11 bytes, which fits the buffer.
std::string hex(uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", width, value);
    return text;
}

std::string exceptionName(int32_t exception) {
    // The array size is written out, so a new row needs a larger number or the code does not
    // compile.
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
    // An unlisted code gets this general word; failureText prints the number after it, so the code
    // is not lost.
    return "exception";
}

// Gives for example "STATUS_DEAD_OBJECT (-32)", or just "-32" when the name is empty, as
// statusName returns it for an unlisted status.
std::string named(const std::string& name, int32_t value) {
    return name.empty() ? std::to_string(value) : name + " (" + std::to_string(value) + ")";
}

std::string describeOutputValue(int32_t value) {
    const OutputValue out = decodeOutputValue(value);
    // The cast makes a negative value print as its bit pattern, so -1 becomes 0xffffffff; four is
    // a minimum width, not a limit.
    std::string text = hex(static_cast<uint32_t>(value), 4) + ": port type ";
    std::optional<std::string> port = enumName(ValueKind::DisplayPortType, out.portType);
    // A port type without a name is shown as its number alone.
    text += port ? *port + " (" + std::to_string(out.portType) + ")" : std::to_string(out.portType);
    text += ", mode " + std::to_string(out.mode);
    // _getMode's -1 arrives as the full low byte.
    if (out.mode == 0xff) text += " (none)";
    return text;
}

// "1 (ENHANCE_BRIGHT)", "1034 (0x040a: port type ...)", "0 (ok)", or just the number.
std::string describeInt(ValueKind kind, int32_t value) {
    std::string text = std::to_string(value);
    if (kind == ValueKind::ResultCode) {
        text += " (" + std::string(resultCodeMeaning(value)) + ")";
    } else if (kind == ValueKind::OutputValue) {
        text += " (" + describeOutputValue(value) + ")";
    } else if (isEnum(kind)) {
        std::optional<std::string> name = enumName(kind, value);
        // A value the enum does not name keeps its number and gets a note naming the enum type, so
        // an unexpected answer stands out.
        text += " (" + (name ? *name : "no " + std::string(enumTypeName(kind)) + " name") + ")";
    }
    return text;
}

// Gives "[0, 7]", or "[]" for no values. This is the plain text form; JSON output uses
// jsonIntList.
std::string describeList(const std::vector<int32_t>& values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(values[i]);
    }
    return text + "]";
}

// Joins the arguments as name=value, in order. Booleans are recognised by the argument's own type
// and integers are explained by the parameter's kind. Without an operation there are neither names
// nor kinds, and the values come out bare.
std::string describeArgs(const Command& command) {
    std::string text;
    for (size_t i = 0; i < command.args.size(); ++i) {
        const Argument& arg = command.args[i];
        if (i > 0) text += ", ";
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

// command.operation must not be null here, unlike in describeArgs. Integers stay plain numbers
// without the enum names of the text form, while booleans stored as 1 or 0 become true or false.
std::string jsonArgs(const Command& command) {
    JsonObject args;
    for (size_t i = 0; i < command.args.size() && i < command.operation->params.size(); ++i) {
        const Argument& arg = command.args[i];
        const std::string& name = command.operation->params[i].name;
        if (arg.type == AidlType::Boolean) {
            args.add(name, arg.value != 0);
        } else {
            args.add(name, arg.value);
        }
    }
    return args.str();
}

// std::visit picks the overload by the type the reply holds, so every alternative of the variant
// needs one. Strings go through jsonString even in plain text, which shows where they begin and
// end.
std::string describeValue(const Operation& operation, const Reply& reply) {
    struct Visitor {
        const Operation& operation;
        std::string operator()(std::monostate) const { return "done"; }
        std::string operator()(int32_t v) const { return describeInt(resultKind(operation), v); }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(const std::vector<int32_t>& v) const { return describeList(v); }
        std::string operator()(const std::string& v) const { return jsonString(v); }
    };
    return std::visit(Visitor{operation}, reply.value);
}

void addJsonValue(const Operation& operation, const Reply& reply, JsonObject* json) {
    // A call that returns nothing still gets a "result" key, set to null, so a reader can look for
    // that key after any successful call.
    if (std::holds_alternative<std::monostate>(reply.value)) {
        json->addNull("result");
    } else if (const bool* b = std::get_if<bool>(&reply.value)) {
        json->add("result", *b);
    } else if (const auto* list = std::get_if<std::vector<int32_t>>(&reply.value)) {
        json->addJson("result", jsonIntList(*list));
    } else if (const std::string* s = std::get_if<std::string>(&reply.value)) {
        json->add("result", std::string_view(*s));
    } else if (const int32_t* v = std::get_if<int32_t>(&reply.value)) {
        json->add("result", *v);
        // Only integers carry a kind. The raw number stays under "result" and the explanation goes
        // into further keys: a result code of 0 adds the "meaning" ok, for instance.
        const ValueKind kind = resultKind(operation);
        if (kind == ValueKind::ResultCode) {
            json->add("meaning", resultCodeMeaning(*v));
        } else if (kind == ValueKind::OutputValue) {
            const OutputValue out = decodeOutputValue(*v);
            json->add("portType", out.portType);
            std::optional<std::string> port = enumName(ValueKind::DisplayPortType, out.portType);
            // The key stays present with null when the port type has no name, so the set of keys
            // does not depend on the value.
            port ? json->add("portTypeName", std::string_view(*port))
                 : json->addNull("portTypeName");
            // The text form adds "(none)" to 255; here the number is passed on without that mark.
            json->add("mode", out.mode);
        } else if (isEnum(kind)) {
            json->add("enum", enumTypeName(kind));
            std::optional<std::string> name = enumName(kind, *v);
            name ? json->add("name", std::string_view(*name)) : json->addNull("name");
        }
    }
}

// Writes either "status" for a failed transaction or "exception" for an answer from the service,
// not both, so the key present tells the two apart. "errorCode" is left out when it is 0.
void addJsonFailure(const Reply& reply, JsonObject* json) {
    json->add("error", std::string_view(failureText(reply)));
    if (reply.transportStatus != 0) {
        json->add("status", reply.transportStatus);
    } else {
        json->add("exception", reply.exception);
        if (reply.errorCode != 0) json->add("errorCode", reply.errorCode);
    }
}

}  // namespace

// Returns an empty string for an unlisted status, which named() turns into the bare number.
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
    return {};
}

// The transport status is tested first because a failed transaction brings no answer whose
// exception could be described. It gives text such as "transaction failed: STATUS_DEAD_OBJECT
// (-32), the service is gone", whereas an exception gives "service answered EX_ILLEGAL_ARGUMENT
// (-3)" followed by any code and message.
std::string failureText(const Reply& reply) {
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
        // With EX_TRANSACTION_FAILED the extra code is itself a status and can be named. With
        // other exceptions it is shown as a plain number, since looking it up among the statuses
        // could give it a wrong name.
        text += reply.exception == EX_TRANSACTION_FAILED
                        ? " with " + named(statusName(reply.errorCode), reply.errorCode)
                        : " with code " + std::to_string(reply.errorCode);
    }
    if (!reply.message.empty()) text += ": " + reply.message;
    return text;
}

std::string formatOperation(const Command& command, const Reply& reply, bool json) {
    // Needs a command made from a named operation; one made by `call` belongs in formatRaw.
    const Operation& operation = *command.operation;
    if (json) {
        JsonObject object;
        object.add("operation", std::string_view(operation.name))
                .add("code", operation.code)
                .addJson("args", jsonArgs(command));
        if (reply.ok()) {
            addJsonValue(operation, reply, &object);
        } else {
            addJsonFailure(reply, &object);
        }
        return object.str() + "\n";
    }
    // The line starts the same way for both outcomes and goes on with " failed: " and the reason
    // or " -> " and the result.
    const std::string call = operation.name + "(" + describeArgs(command) + ")";
    if (!reply.ok()) return call + " failed: " + failureText(reply) + "\n";
    return call + " -> " + describeValue(operation, reply) + "\n";
}

std::string formatRaw(const Command& command, const Reply& reply, bool json) {
    std::vector<int32_t> args;
    // Booleans appear as 1 or 0 in this list, because the argument types are dropped.
    for (const Argument& arg : command.args) args.push_back(arg.value);
    if (json) {
        JsonObject object;
        object.add("code", command.code).addJson("args", jsonIntList(args));
        // Only a transport failure counts as failure here. ok() is not asked, so an answer that
        // did arrive is shown word by word without being interpreted.
        if (reply.transportStatus != 0) {
            addJsonFailure(reply, &object);
        } else {
            object.addJson("reply", jsonIntList(reply.words));
        }
        return object.str() + "\n";
    }
    if (reply.transportStatus != 0) {
        return "call " + std::to_string(command.code) + " failed: " + failureText(reply) + "\n";
    }
    // The form of Android's `service call`, then the same words in decimal.
    std::string text = "Result: Parcel(";
    // Reply words 0 and 7 give "Result: Parcel(00000000 00000007) = [0, 7]". The cast prints -1 as
    // ffffffff, and eight digits with the terminator fit the buffer.
    for (size_t i = 0; i < reply.words.size(); ++i) {
        char word[12];
        std::snprintf(word, sizeof word, "%08x", static_cast<uint32_t>(reply.words[i]));
        if (i > 0) text += ' ';
        text += word;
    }
    return text + ") = " + describeList(reply.words) + "\n";
}

// Combines two separate replies, either of which may have failed. get_if gives null when a reply
// does not hold the expected type, and the missing part is then shown as null in JSON or as "?" in
// text.
std::string formatVersion(const Reply& version, const Reply& hash, bool json) {
    const int32_t* number = std::get_if<int32_t>(&version.value);
    const std::string* text = std::get_if<std::string>(&hash.value);
    if (json) {
        JsonObject object;
        // One failure at most is written, so the "error" key cannot appear twice. The part that
        // did arrive is still added below: if the hash call alone fails, the version number stands
        // beside the error.
        if (!version.ok()) {
            addJsonFailure(version, &object);
        } else if (!hash.ok()) {
            addJsonFailure(hash, &object);
        }
        number ? object.add("version", *number) : object.addNull("version");
        text ? object.add("hash", std::string_view(*text)) : object.addNull("hash");
        return object.str() + "\n";
    }
    // Plain text stops at the first failure, so a version that arrived is not shown when the hash
    // is missing.
    if (!version.ok()) return "getInterfaceVersion failed: " + failureText(version) + "\n";
    if (!hash.ok()) return "getInterfaceHash failed: " + failureText(hash) + "\n";
    return "IDisplayOutputManager version " + (number ? std::to_string(*number) : "?") + ", hash " +
           (text ? *text : "?") + "\n";
}

std::string formatList(bool json) {
    if (json) {
        std::string list = "[";
        for (const Operation& operation : operations()) {
            std::string params = "[";
            for (const Parameter& param : operation.params) {
                // The string starts as "[", so a length above 1 means that an element is already
                // there and a comma is due. The outer list uses the same test.
                if (params.size() > 1) params += ',';
                params += JsonObject()
                                  .add("name", std::string_view(param.name))
                                  .add("type", aidlTypeName(param.type))
                                  .str();
            }
            params += ']';
            if (list.size() > 1) list += ',';
            list += JsonObject()
                            .add("name", std::string_view(operation.name))
                            .add("code", operation.code)
                            .addJson("params", params)
                            .add("result", aidlTypeName(operation.result))
                            .str();
        }
        list += ']';
        return JsonObject()
                       .addJson("operations", list)
                       .add("getInterfaceVersion", interfaceVersionCode())
                       .add("getInterfaceHash", interfaceHashCode())
                       .str() +
               "\n";
    }
    std::string text;
    // Holds just the columns of fixed width. Operation and parameter names are appended to the
    // std::string instead, so their length is not bound by this buffer.
    char line[64];
    for (const Operation& operation : operations()) {
        // The code is right-aligned to eight places and the type padded to eight, so the names
        // line up. The std::string supplies the terminated text that %s needs and lives until the
        // call returns.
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
    // The two interface calls are added by hand after the table, with their codes in hex. They are
    // passed as strings to keep the right alignment; the JSON form gives the same codes as
    // numbers.
    std::snprintf(line, sizeof line, "%8s  %-8s getInterfaceVersion()\n",
                  hex(interfaceVersionCode(), 0).c_str(), "int");
    text += line;
    std::snprintf(line, sizeof line, "%8s  %-8s getInterfaceHash()\n",
                  hex(interfaceHashCode(), 0).c_str(), "String");
    text += line;
    return text;
}

// Ends without a newline, unlike formatInputError, so the caller has to supply one if it wants a
// full line.
std::string inputErrorLine(const CommandError& error) {
    return error.problem + "; usage: " + error.usage;
}

// Problem and usage get separate keys, so a program need not split the sentence that
// inputErrorLine builds.
std::string formatInputError(const CommandError& error) {
    return JsonObject()
                   .add("error", std::string_view(error.problem))
                   .add("usage", std::string_view(error.usage))
                   .str() +
           "\n";
}

}  // namespace displayoutputctl
