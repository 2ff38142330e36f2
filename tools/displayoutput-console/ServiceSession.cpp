/*
 * Turns the page's JSON requests into calls on one shared service connection, and the replies back
 * into JSON. transport() connects on demand, and state(), call() and answering() use it while
 * holding mMutex, so one slow exchange makes the others wait. Each of the three drops the
 * connection after a failed transaction, and the next request connects again. Failures are
 * returned as a body with "ok" false and an "error" text, not thrown, and the tool's texts lose
 * their flag hints on the way out.
 */
#include "ServiceSession.h"

#include <android-base/logging.h>
#include <json/reader.h>

#include <vector>

#include "ControlCatalog.h"
#include "displayoutputctl/Command.h"
#include "displayoutputctl/Formatter.h"
#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/StateDump.h"
#include "displayoutputctl/Tool.h"

namespace console {

namespace {

// Counts the arguments without the operation name.
constexpr Json::ArrayIndex kMaxArgs = 8;
constexpr size_t kMaxArgLength = 64;

Answer refusal(int status, const std::string& error) {
    Answer answer;
    answer.status = status;
    answer.body["ok"] = false;
    answer.body["error"] = error;
    return answer;
}

// The words of the call as typed after displayoutputctl; false with *error on a value of another
// JSON type or of an unreasonable size.
bool wordsOf(const Json::Value& request, std::vector<std::string>* words, std::string* error) {
    // The object test must come first, since looking up a member by name is only valid on an
    // object or null. On a const value a missing member reads as null, so nothing is inserted.
    if (!request.isObject() || !request["operation"].isString()) {
        *error = "the body must be {\"operation\": NAME, \"args\": [...]}";
        return false;
    }
    const Json::Value& args = request["args"];
    if (!args.isNull() && !args.isArray()) {
        *error = "args must be a list";
        return false;
    }
    // Missing args are null, which has size 0, so an operation without arguments passes here and
    // skips the loop.
    if (args.size() > kMaxArgs) {
        *error = "too many args";
        return false;
    }
    words->push_back(request["operation"].asString());
    for (const Json::Value& arg : args) {
        if (arg.isBool()) {
            words->push_back(arg.asBool() ? "true" : "false");
        } else if (arg.isInt()) {
            // A number outside 32 bits, such as 2147483648, fails isInt() and ends in the error
            // below.
            words->push_back(std::to_string(arg.asInt()));
        } else if (arg.isString() && arg.asString().size() <= kMaxArgLength) {
            words->push_back(arg.asString());
        } else {
            *error = "each arg must be a 32-bit integer, a boolean or a short text";
            return false;
        }
    }
    return true;
}

// Gives an object with an error text when the line does not parse, so the caller can put it in an
// answer either way.
Json::Value parsedLine(const std::string& line) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) {
        value = Json::Value(Json::objectValue);
        value["ok"] = false;
        value["error"] = "unreadable answer: " + errors;
    }
    return value;
}

// The tool's texts speak to a command line: " (--timeout-ms)" names the flag that sets a bound.
// The page has no flags.
std::string withoutFlagHints(std::string text) {
    // Each round removes one hint and searches again: "too slow (--timeout-ms)" becomes "too
    // slow". An unclosed hint has to end the loop, or the same place would be found forever.
    for (size_t at; (at = text.find(" (--")) != std::string::npos;) {
        const size_t end = text.find(')', at);
        if (end == std::string::npos) break;
        text.erase(at, end - at + 1);
    }
    return text;
}

// Walks the whole tree and changes string values in place; member names stay as they are.
void cleanTexts(Json::Value* value) {
    if (value->isString()) {
        *value = withoutFlagHints(value->asString());
    } else if (value->isArray() || value->isObject()) {
        for (Json::Value& member : *value) cleanTexts(&member);
    }
}

std::string withoutNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

ServiceSession::ServiceSession(displayoutputctl::Connector connect, int waitMs,
                               displayoutputctl::HalDebugFetcher halDebug)
    : mConnect(std::move(connect)), mWaitMs(waitMs), mHalDebug(std::move(halDebug)) {}

// The caller must hold mMutex and keep holding it while it uses the pointer, because another
// request may reset mTransport. Returns null when the connector gave none; the next call then
// tries again.
displayoutputctl::Transport* ServiceSession::transport(std::string* error) {
    if (!mTransport) {
        mTransport = mConnect(mWaitMs, displayoutputctl::kDefaultTimeoutMs, error);
        // The facts were learned from the previous connection's service and may not hold for the
        // new one.
        mFacts = {};
    }
    return mTransport.get();
}

Json::Value ServiceSession::state(bool withHal) {
    std::lock_guard<std::mutex> lock(mMutex);
    std::string error;
    displayoutputctl::Transport* service = transport(&error);
    if (service == nullptr) {
        Json::Value state(Json::objectValue);
        state["ok"] = false;
        state["error"] = error;
        // An empty list keeps the answer's shape, so a reader can go through the sections without
        // a special case.
        state["sections"] = Json::Value(Json::arrayValue);
        return state;
    }
    displayoutputctl::StateRequest request;
    // Unless asked for, the fetcher stays at the request's default.
    if (withHal) request.halDebug = mHalDebug;
    Json::Value state = displayoutputctl::collectState(*service, request);
    // A failed transaction stopped the dump: the next request connects anew.
    if (state.isMember("error")) mTransport.reset();
    cleanTexts(&state);
    return state;
}

// Everything about the input is checked before the lock is taken, so bad input gets its 400
// without waiting for another request or for a connection.
Answer ServiceSession::call(const Json::Value& request) {
    std::vector<std::string> words;
    std::string error;
    if (!wordsOf(request, &words, &error)) return refusal(400, error);
    const displayoutputctl::Operation* operation = displayoutputctl::findOperation(words[0]);
    // Known operations that only read are refused as well; words[0] exists because wordsOf()
    // succeeded.
    if (operation == nullptr || !isSetter(*operation)) {
        return refusal(400, "the console calls only the setters, not '" + words[0] + "'");
    }
    const displayoutputctl::ParsedCommand parsed = displayoutputctl::parseCommand(words);
    // The problem alone: the usage line that the tool adds is of its command line.
    if (!parsed.command) return refusal(400, parsed.error.problem);
    const displayoutputctl::Command& command = *parsed.command;

    std::lock_guard<std::mutex> lock(mMutex);
    displayoutputctl::Transport* service = transport(&error);
    if (service == nullptr) return refusal(503, error);
    const displayoutputctl::Reply reply =
            service->call(command.code, command.args, operation->result);
    displayoutputctl::AnswerNotes notes;
    // The notes are made with the same transport, so they are asked for only while it still works,
    // and before anything resets it.
    if (reply.transportStatus == 0) {
        notes = displayoutputctl::answerNotes(*service, command, reply, &mFacts);
    } else {
        mTransport.reset();
    }
    // Set after the branch, because the assignment from answerNotes() would replace them; this way
    // a failed transaction carries them too.
    notes.warnings = parsed.warnings;
    LOG(DEBUG) << withoutNewline(displayoutputctl::formatOperation(command, reply, false, notes));

    Answer answer;
    // A service that answers with a refusal still gives 200; only a failed transaction gives 502.
    answer.status = reply.transportStatus == 0 ? 200 : 502;
    // The tool's JSON line is parsed back, so the page gets the same fields as the command line
    // prints.
    answer.body = parsedLine(displayoutputctl::formatOperation(command, reply, true, notes));
    // Replaces whatever the line held under this name, and leaves an empty list when there are no
    // warnings.
    Json::Value& warnings = answer.body["warnings"] = Json::Value(Json::arrayValue);
    for (const std::string& warning : parsed.warnings) warnings.append(warning);
    // Runs last so that the warnings just added are cleaned too.
    cleanTexts(&answer.body);
    return answer;
}

// Asks for the interface version and looks only at whether the transaction went through, not at
// the number.
Json::Value ServiceSession::answering() {
    std::lock_guard<std::mutex> lock(mMutex);
    Json::Value answer(Json::objectValue);
    std::string error;
    displayoutputctl::Transport* service = transport(&error);
    if (service != nullptr) {
        const displayoutputctl::Reply reply = service->call(
                displayoutputctl::interfaceVersionCode(), {}, displayoutputctl::AidlType::Int);
        if (reply.transportStatus == 0) {
            answer["ok"] = true;
            return answer;
        }
        mTransport.reset();
        // Reached only after a failed transaction; when connecting failed, error keeps what the
        // connector was given it to fill.
        error = "the service did not answer (status " + std::to_string(reply.transportStatus) + ")";
    }
    answer["ok"] = false;
    answer["error"] = withoutFlagHints(error);
    return answer;
}

}  // namespace console
