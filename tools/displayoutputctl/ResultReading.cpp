/*
 * Turns a service reply into a verdict and a set of JSON fields: fine, failed, or impossible to
 * tell. readResult finds the operation's guide, starts from success and passes integers to
 * readInt, whose helpers apply the guide's rule and overwrite the verdict where needed. What is
 * known about the platform and the HAL client narrows down negative answers. resultText is
 * separate: it prints the bare value and judges nothing.
 */
#include "displayoutputctl/ResultReading.h"

#include <cstdio>

#include "displayoutputctl/FailureCode.h"
#include "displayoutputctl/JsonText.h"
#include "displayoutputctl/OperationGuide.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

// Shared by the cases where missing data cannot be traced to one of the two causes.
constexpr char kNoData[] = "the HAL refused or there is no HAL";

// width is the least number of digits, padded with zeros: 0x40a at width 4 gives "0x040a", and a
// larger value shows more digits. Eight digits, the prefix and the terminator need 11 of the 16
// bytes.
std::string hex(uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", width, value);
    return text;
}

// Overwrites the "ok" that readResult set to true. A "result" field already written stays, so the
// raw answer can still be seen.
void fail(ResultReading* reading, std::string meaning) {
    reading->failed = true;
    reading->meaning = "failed: " + meaning;
    reading->fields["ok"] = false;
    reading->fields["meaning"] = reading->meaning;
}

// "errorName" is added only when the code has a name, so readers of the JSON must not count on it.
void failWithCode(ResultReading* reading, int32_t code) {
    fail(reading, failureCodeText(code));
    const FailureCode failure = describeFailureCode(code);
    if (!failure.name.empty()) reading->fields["errorName"] = failure.name;
}

// Any non-zero code fails, positive ones included.
void readStatus(int32_t code, ResultReading* reading) {
    if (code != 0) return failWithCode(reading, code);
    reading->meaning = "ok";
    reading->fields["meaning"] = "ok";
}

// Splits the packed value: 0x040a reads as port type 4, mode 10.
void readOutputValue(int32_t value, ResultReading* reading) {
    const OutputValue out = decodeOutputValue(value);
    // Checked before the port type, since a reply without an active mode is a failure whatever its
    // upper byte says; 0x04ff and -1 both end here.
    if (out.mode == kNoModeByte) {
        return fail(reading, hex(static_cast<uint32_t>(value), 4) + " has mode byte 0xff, no " +
                                     "active mode: " + kNoData);
    }
    const std::optional<std::string> port = enumName(ValueKind::DisplayPortType, out.portType);
    reading->meaning = hex(static_cast<uint32_t>(value), 4) + ": port type " +
                       (port ? *port + " (" + std::to_string(out.portType) + ")"
                             : std::to_string(out.portType)) +
                       ", mode " + std::to_string(out.mode);
    reading->fields["portType"] = out.portType;
    reading->fields["portTypeName"] = port ? Json::Value(*port) : Json::Value();
    reading->fields["mode"] = out.mode;
}

// A number without a name is not a failure: "ok" stays true, "name" becomes null and the meaning
// says that no name exists.
void readEnum(ValueKind kind, int32_t value, ResultReading* reading) {
    const std::optional<std::string> name = enumName(kind, value);
    reading->meaning = name ? *name : "no " + std::string(enumTypeName(kind)) + " name";
    reading->fields["enum"] = std::string(enumTypeName(kind));
    reading->fields["name"] = name ? Json::Value(*name) : Json::Value();
}

// Leaves failed and "ok" untouched, so a caller must look at the ambiguous flag as well before
// relying on the value.
void ambiguous(ResultReading* reading, const std::string& what) {
    reading->ambiguous = true;
    reading->meaning = "ambiguous: " + what + "; the interface does not tell them apart";
    reading->fields["ambiguous"] = true;
    reading->fields["meaning"] = reading->meaning;
}

// "its failure code EIO (Input/output error)", or without a name "its failure code".
std::string halCode(int32_t value) {
    const FailureCode code = describeFailureCode(value);
    if (code.name.empty()) return "its failure code";
    return "its failure code " + code.name + " (" + code.meaning + ")";
}

// A negative answer of a ValueOrError getter.
void readNegative(const OperationGuide& guide, int32_t value, const ServiceFacts* facts,
                  ResultReading* reading) {
    // Facts may be absent as a whole or one by one. offTv and onTv are then both false, so test
    // the one you need and do not negate the other.
    const bool offTv = facts && facts->tv && !*facts->tv;
    const bool onTv = facts && facts->tv && *facts->tv;
    const bool noHal = facts && facts->halClient && !*facts->halClient;
    const bool halKnown = facts && facts->halClient;
    switch (guide.negative) {
        case NegativeAnswer::FailureCode:
            return failWithCode(reading, value);
        case NegativeAnswer::KeptOffTv:
            // The service answers from its own copy here, so a negative number is a plain value:
            // if -5 was requested, -5 comes back and is no failure.
            if (offTv || noHal) {
                reading->meaning = "the value last requested, as the service keeps it";
                reading->fields["meaning"] = reading->meaning;
                return;
            }
            // Limited to the output mode; a -1 from getDisplay3DMode on a TV platform goes on to
            // the ambiguous answer below.
            if (onTv && value == -1 && guide.operation == "getDisplayOutputMode") {
                return fail(reading, "no active mode: " + std::string(kNoData));
            }
            if (onTv) return ambiguous(reading, "the HAL's value or " + halCode(value));
            return ambiguous(reading,
                             "the value the service keeps (non-TV platform), or the HAL's value "
                             "or failure code (TV platform)");
        case NegativeAnswer::HalValueOrCode:
            if (value == -1 && noHal)
                return fail(reading, "the service has no HAL client, as its answers show");
            // With the HAL client's presence unknown, -1 has three possible sources; once a client
            // is known to exist, the two named below remain.
            if (value == -1 && !halKnown) {
                return ambiguous(reading,
                                 "the service's answer without a HAL client, the HAL's value, or "
                                 "its failure code");
            }
            return ambiguous(reading, "the value the HAL holds, or " + halCode(value));
    }
}

void readInt(const OperationGuide& guide, int32_t value, const ServiceFacts* facts,
             ResultReading* reading) {
    // Written before the rule is applied, so failed and ambiguous answers carry the number too.
    reading->fields["result"] = value;
    switch (guide.rule) {
        case ResultRule::Status:
            return readStatus(value, reading);
        case ResultRule::OutputValue:
            return readOutputValue(value, reading);
        case ResultRule::ValueOrError:
            // Zero and above leave the switch and may still get an enum name below.
            if (value < 0) return readNegative(guide, value, facts, reading);
            break;
        case ResultRule::None:
        case ResultRule::Value:
        case ResultRule::ThreeValues:
            break;
    }
    // Reached under Value, None, ThreeValues and a non-negative ValueOrError; the other rules have
    // returned by now.
    if (isEnum(guide.resultKind)) readEnum(guide.resultKind, value, reading);
}

// Starts from an array value so that no values give [] and not null.
Json::Value jsonList(const std::vector<int32_t>& values) {
    Json::Value list(Json::arrayValue);
    for (int32_t v : values) list.append(v);
    return list;
}

}  // namespace

// facts may be null, which leaves more negative answers ambiguous. An operation without a guide is
// read with a default one, so its reply is still reported.
ResultReading readResult(const Operation& operation, const Reply& reply, const ServiceFacts* facts) {
    static const OperationGuide kPlain{};
    const OperationGuide* found = guideFor(operation.name);
    const OperationGuide& guide = found ? *found : kPlain;
    ResultReading reading;
    reading.fields["ok"] = true;
    if (const int32_t* v = std::get_if<int32_t>(&reply.value)) {
        readInt(guide, *v, facts, &reading);
    } else if (const bool* b = std::get_if<bool>(&reply.value)) {
        reading.fields["result"] = *b;
    } else if (const auto* list = std::get_if<std::vector<int32_t>>(&reply.value)) {
        reading.fields["result"] = jsonList(*list);
        // Only this rule makes an empty list a failure; for getSupportModes the same empty list is
        // a valid answer.
        if (guide.rule == ResultRule::ThreeValues && list->empty()) {
            fail(&reading, std::string("no values: ") + kNoData);
        }
    } else if (const std::string* s = std::get_if<std::string>(&reply.value)) {
        reading.fields["result"] = *s;
    } else {
        // A reply without a value reports null and stays "ok".
        reading.fields["result"] = Json::Value();
    }
    return reading;
}

// Lists print as [1, 2, 3], an empty one as [], and strings are quoted, which tells the string
// "true" from the boolean.
std::string resultText(const Reply& reply) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "done"; }
        std::string operator()(int32_t v) const { return std::to_string(v); }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(const std::vector<int32_t>& v) const {
            std::string text = "[";
            for (size_t i = 0; i < v.size(); ++i)
                text += (i > 0 ? ", " : "") + std::to_string(v[i]);
            return text + "]";
        }
        std::string operator()(const std::string& v) const { return jsonQuoted(v); }
    };
    // std::visit must find an overload for each alternative of the reply, so a new type that none
    // of them accepts stops the build here, whereas readResult would report it as null.
    return std::visit(Visitor{}, reply.value);
}

}  // namespace displayoutputctl
