#include "displayoutputctl/Tool.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <istream>
#include <ostream>
#include <thread>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Completion.h"
#include "displayoutputctl/Formatter.h"
#include "displayoutputctl/Help.h"
#include "displayoutputctl/JsonText.h"
#include "displayoutputctl/PersistedSettings.h"
#include "displayoutputctl/Quote.h"
#include "displayoutputctl/ResultReading.h"
#include "displayoutputctl/StateDump.h"
#include "displayoutputctl/StateFormat.h"

namespace displayoutputctl {

namespace {

constexpr char kPrefix[] = "displayoutputctl: ";
constexpr int kMaxWaitMs = 10 * 60 * 1000;
constexpr int kCompletionTimeoutMs = 500;

struct Options {
    bool json = false;
    bool fromStdin = false;
    bool terminal = false;  // the output is a terminal: watch redraws in place
    int waitMs = kDefaultWaitMs;
    int timeoutMs = kDefaultTimeoutMs;
};

std::string clockTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // "%H:%M:%S" takes eight characters and a terminator, so 16 bytes are enough.
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// The round drawn over the last one: from the top left corner, each line cleared to its end,
// the rest of the screen cleared below; the first round clears the screen.
std::string inPlace(const std::string& text, bool first) {
    std::string out = first ? "\x1b[H\x1b[2J" : "\x1b[H";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        out += text.substr(pos, end - pos) + "\x1b[K\n";
        pos = end + 1;
    }
    return out + "\x1b[J";
}

class Session {
  public:
    Session(const Options& options, std::ostream& out, std::ostream& err, const Connector& connect,
            const HalDebugFetcher& halDebug)
        : mOptions(options), mOut(out), mErr(err), mConnect(connect), mHalDebug(halDebug) {}

    // line: the --stdin line the words come from, 0 for the command line.
    int run(const std::vector<std::string>& words, int line = 0) {
        mLine = line;
        ParsedCommand parsed = parseCommand(words);
        if (!parsed.command) return inputError(parsed.error);
        for (const std::string& warning : parsed.warnings) {
            mErr << prefix() << "warning: " << warning << "\n";
        }
        mWarnings = parsed.warnings;
        const Command& command = *parsed.command;
        switch (command.kind) {
            case CommandKind::Help:
                mOut << helpText(command.topic).value_or(usageText());
                return kExitOk;
            case CommandKind::List:
                mOut << formatList(mOptions.json);
                return kExitOk;
            case CommandKind::Version:
                return version();
            case CommandKind::Raw:
                return raw(command);
            case CommandKind::Operation:
                return operation(command);
            case CommandKind::Dump:
                return dump(command);
            case CommandKind::Watch:
                return watch(command);
            case CommandKind::Completion:
                mOut << (command.shell == "zsh" ? zshCompletionScript() : bashCompletionScript());
                return kExitOk;
            case CommandKind::Complete:
                for (const std::string& word : completions(command.words, modeLister())) {
                    mOut << word << "\n";
                }
                return kExitOk;
            case CommandKind::Persisted: {
                const bool tv = command.tv ? *command.tv : knowsTv(&mFacts, {});
                mOut << (mOptions.json || command.json ? jsonLine(persistedJson(tv, {})) + "\n"
                                                       : persistedText(tv, {}));
                return kExitOk;
            }
        }
        return kExitFailed;
    }

    int inputError(const CommandError& error) {
        mErr << prefix() << inputErrorLine(error) << "\n";
        if (mOptions.json) mOut << formatInputError(error, mLine);
        return kExitUsage;
    }

  private:
    // Completion asks a service that is there now, briefly, and never says why one is not.
    ModeLister modeLister() {
        return [this](int32_t display, bool packed) {
            std::vector<std::string> words;
            std::string error;
            std::unique_ptr<Transport> service = mConnect(0, kCompletionTimeoutMs, &error);
            const Operation* modes = findOperation("getSupportModes");
            const Operation* type = findOperation("getDisplayOutputType");
            if (!service || !modes || !type) return words;
            const Argument d{AidlType::Int, display};
            int32_t portType = 0;
            if (packed) {
                const Reply t = service->call(type->code, {d}, type->result);
                const int32_t* v = t.ok() ? std::get_if<int32_t>(&t.value) : nullptr;
                if (v == nullptr || *v < 0) return words;
                portType = *v;
            }
            const Reply reply =
                    service->call(modes->code, {d, {AidlType::Int, portType}}, modes->result);
            const auto* list =
                    reply.ok() ? std::get_if<std::vector<int32_t>>(&reply.value) : nullptr;
            if (list == nullptr) return words;
            for (int32_t mode : *list) {
                char text[16];
                std::snprintf(text, sizeof text, "0x%04x",
                              static_cast<unsigned>(((portType & 0xff) << 8) | (mode & 0xff)));
                std::string word = packed ? std::string(text) : std::to_string(mode);
                if (std::find(words.begin(), words.end(), word) == words.end()) {
                    words.push_back(word);
                }
            }
            return words;
        };
    }

    std::string prefix() const {
        return mLine > 0 ? kPrefix + std::string("line ") + std::to_string(mLine) + ": " : kPrefix;
    }

    // Returns the open connection or makes one; null means that the failure has already been
    // reported, so callers just return or go on. The session keeps ownership, and the pointer is
    // dead once mTransport is reset.
    Transport* transport() {
        if (mTransport) return mTransport.get();
        std::string error;
        mTransport = mConnect(mOptions.waitMs, mOptions.timeoutMs, &error);
        if (!mTransport) {
            mErr << prefix() << error << "\n";
            if (mOptions.json) {
                Json::Value object(Json::objectValue);
                object["ok"] = false;
                object["error"] = error;
                if (mLine > 0) object["line"] = mLine;
                mOut << jsonLine(object) << "\n";
            }
        }
        return mTransport.get();
    }

    // Whether the call went through and its status header is ok. A dead peer stays dead: the
    // next call connects again.
    bool delivered(const Reply& reply) {
        if (reply.transportStatus != 0) {
            mTransport.reset();
            mFacts = {};
        }
        return reply.ok();
    }

    int operation(const Command& command) {
        Transport* service = transport();
        if (service == nullptr) return kExitFailed;
        Reply reply = service->call(command.code, command.args, command.operation->result);
        AnswerNotes notes = answerNotes(*service, command, reply, &mFacts);
        notes.warnings = mWarnings;
        mOut << formatOperation(command, reply, mOptions.json, notes);
        if (!delivered(reply)) return kExitFailed;
        sayWhenThereIsNoHal();
        return readResult(*command.operation, reply, &mFacts).failed ? kExitRefused : kExitOk;
    }

    // Once per session: the refusals and answers that follow all come from this.
    void sayWhenThereIsNoHal() {
        if (mSaidNoHal || !mFacts.halClient || *mFacts.halClient) return;
        mSaidNoHal = true;
        mErr << prefix() << "note: the service runs without a HAL client, by its answers ("
             << mFacts.noHalEvidence
             << "); it answers -1 to every setter that needs the HAL. It looks for the HAL once, "
                "at start: start the HAL first, then the service.\n";
    }

    int raw(const Command& command) {
        Transport* service = transport();
        if (service == nullptr) return kExitFailed;
        Reply reply = service->callRaw(command.code, command.args);
        mOut << formatRaw(command, reply, mOptions.json);
        // The raw form shows whatever status header came back; only the transport can fail.
        if (reply.transportStatus != 0) {
            mTransport.reset();
            return kExitFailed;
        }
        return kExitOk;
    }

    // A stub that does not answer one of the two reports it unavailable, and that is no failure.
    int version() {
        Transport* service = transport();
        if (service == nullptr) return kExitFailed;
        Reply number = service->call(interfaceVersionCode(), {}, AidlType::Int);
        Reply hash;
        const bool numberDone = number.ok() || unanswered(number);
        // Skipped when the first call failed for another reason than being unanswered; hash then
        // stays a default Reply. The connection is not reset between the two calls, because
        // service points into it.
        if (numberDone) hash = service->call(interfaceHashCode(), {}, AidlType::String);
        mOut << formatVersion(number, hash, mOptions.json);
        // The order matters: a failed number returns here before the hash that was never requested
        // is looked at.
        for (const Reply* reply : {&number, &hash}) {
            if (unanswered(*reply)) continue;
            if (!delivered(*reply)) return kExitFailed;
        }
        return kExitOk;
    }

    // Dereferences mTransport unchecked, so transport() must have returned non-null just before,
    // as it does in dump and watch.
    Json::Value collect(const Command& command) {
        StateRequest request;
        request.displays = command.displays;
        if (command.hal) request.halDebug = mHalDebug;
        Json::Value state = collectState(*mTransport, request);
        // Drops the connection for whatever reason the dump stopped, so the next round or command
        // starts with a new one.
        if (!state["ok"].asBool()) mTransport.reset();
        return state;
    }

    int dump(const Command& command) {
        if (transport() == nullptr) return kExitFailed;
        const Json::Value state = collect(command);
        // JSON can be asked for by the option before the command or by the command itself.
        mOut << (mOptions.json || command.json ? jsonLine(state) + "\n" : formatState(state));
        return stateExitStatus(state);
    }

    // Rounds until count (or for ever); a service that goes away is looked for again next round.
    int watch(const Command& command) {
        const bool json = mOptions.json || command.json;
        if (transport() == nullptr) return kExitFailed;
        int status = kExitOk;
        Json::Value previous;
        for (int round = 1; command.count == 0 || round <= command.count; ++round) {
            if (round > 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(command.intervalMs));
            }
            if (transport() == nullptr) {
                status = worseStatus(status, kExitFailed);
                continue;
            }
            const Json::Value state = collect(command);
            status = worseStatus(status, stateExitStatus(state));
            const bool first = previous.isNull();
            if (json) {
                Json::Value line(Json::objectValue);
                line["round"] = round;
                line["changed"] = Json::Value(Json::arrayValue);
                if (!first) {
                    for (const std::string& path : changedItems(state, previous)) {
                        line["changed"].append(path);
                    }
                }
                line["state"] = state;
                mOut << jsonLine(line) << "\n";
            } else {
                const size_t changes = first ? 0 : changedItems(state, previous).size();
                std::string text = "watch round " + std::to_string(round) + " at " + clockTime();
                if (!first) {
                    text += ", " + std::to_string(changes) + " changed since the last round (*)";
                }
                text += "\n" + formatState(state, first ? nullptr : &previous) + "\n";
                mOut << (mOptions.terminal ? inPlace(text, first) : text);
            }
            mOut.flush();
            previous = state;
        }
        return status;
    }

    const Options& mOptions;
    std::ostream& mOut;
    std::ostream& mErr;
    const Connector& mConnect;
    const HalDebugFetcher& mHalDebug;
    std::unique_ptr<Transport> mTransport;
    ServiceFacts mFacts;
    bool mSaidNoHal = false;
    std::vector<std::string> mWarnings;
    int mLine = 0;
};

bool isOption(const std::string& arg, const std::string& name) {
    // Matches "--wait-ms" and "--wait-ms=5" but not "--wait-msx".
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// The milliseconds of the option at args[*i], given as "--name N" (advancing *i) or "--name=N".
bool parseMs(const std::vector<std::string>& args, size_t* i, int min, int* ms,
             std::string* problem) {
    const std::string& arg = args[*i];
    const size_t equals = arg.find('=');
    // Without '=' the position is npos, and substr then takes the whole argument.
    const std::string name = arg.substr(0, equals);
    std::string value;
    if (equals == std::string::npos) {
        if (*i + 1 >= args.size()) {
            *problem = name + " needs a number of milliseconds";
            return false;
        }
        // Leaves *i on the value, and the loop in parseOptions steps past it.
        value = args[++*i];
    } else {
        value = arg.substr(equals + 1);
    }
    std::optional<int32_t> parsed = parseInt32(value, problem);
    if (!parsed) {
        *problem = name + ": " + *problem;
        return false;
    }
    // Both ends are allowed. The minimum is 0 for --wait-ms and 1 for --timeout-ms.
    if (*parsed < min || *parsed > kMaxWaitMs) {
        *problem =
                name + " must be from " + std::to_string(min) + " to " + std::to_string(kMaxWaitMs);
        return false;
    }
    *ms = *parsed;
    return true;
}

// Parses the leading options; returns the index of the first word of the call, or sets *problem.
size_t parseOptions(const std::vector<std::string>& args, Options* options, std::string* problem) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            options->json = true;
        } else if (arg == "--stdin" || arg == "-") {
            // Parsing goes on, so further options may follow --stdin.
            options->fromStdin = true;
        } else if (isOption(arg, "--wait-ms")) {
            if (!parseMs(args, &i, 0, &options->waitMs, problem)) return i;
        } else if (isOption(arg, "--timeout-ms")) {
            if (!parseMs(args, &i, 1, &options->timeoutMs, problem)) return i;
        } else if (arg == "-h" || arg == "--help") {
            // Makes "--stdin --help" print the help instead of waiting for input.
            options->fromStdin = false;
            return args.size();  // the caller sees no call words and prints help
        } else if (arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9')) {
            *problem = "unknown option " + quote(arg);
            return i;
        } else {
            // An empty argument or a negative number such as "-5" also ends the options here.
            // Options after the first word are left to parseCommand.
            break;
        }
    }
    return i;
}

}  // namespace

int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, const Connector& connect, const HalDebugFetcher& halDebug) {
    Options options;
    options.terminal = &out == &std::cout && isatty(STDOUT_FILENO) == 1;
    std::string problem;
    const size_t first = parseOptions(args, &options, &problem);
    Session session(options, out, err, connect, halDebug);
    if (!problem.empty()) {
        return session.inputError({problem, "displayoutputctl --help shows the options"});
    }
    if (first == args.size() && !options.fromStdin) {
        const bool askedForHelp = std::any_of(args.begin(), args.end(), [](const std::string& a) {
            return a == "-h" || a == "--help";
        });
        (askedForHelp ? out : err) << usageText();
        return askedForHelp ? kExitOk : kExitUsage;
    }
    const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(first),
                                         args.end());
    if (!options.fromStdin) return session.run(words);
    if (!words.empty()) {
        return session.inputError(
                {"--stdin takes its calls from standard input, not the command line",
                 "echo 'getDisplayOutput 0' | displayoutputctl --stdin"});
    }
    int status = kExitOk;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> lineWords = splitWords(line);
        if (lineWords.empty() || lineWords[0][0] == '#') continue;
        status = worseStatus(status, session.run(lineWords, number));
        out.flush();
    }
    return status;
}

}  // namespace displayoutputctl
