/*
 * Turns a command line, or lines of standard input, into calls on a service and prints the replies
 * as text or JSON. runTool consumes the leading options first, then gives the remaining words, or
 * each input line split into words, to a Session, which parses them into a command and picks the
 * handler. The Session keeps one connection, opened by the first command that needs it, shared by
 * later lines and dropped after a transport error. Each command yields an exit code, and with
 * several lines the highest one is returned.
 */
#include "displayoutputctl/Tool.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "displayoutputctl/Arguments.h"
#include "displayoutputctl/Formatter.h"
#include "displayoutputctl/Json.h"
#include "displayoutputctl/Quote.h"

namespace displayoutputctl {

namespace {

constexpr char kPrefix[] = "displayoutputctl: ";
// Ten minutes, 600000 ms: the inclusive upper limit for both --wait-ms and --timeout-ms.
constexpr int kMaxWaitMs = 10 * 60 * 1000;

struct Options {
    bool json = false;
    bool fromStdin = false;
    int waitMs = kDefaultWaitMs;
    int timeoutMs = kDefaultTimeoutMs;
};

class Session {
  public:
    // The options, streams and connector are held by reference, so they must outlive the session;
    // runTool declares its options first for that reason.
    Session(const Options& options, std::ostream& out, std::ostream& err, const Connector& connect)
        : mOptions(options), mOut(out), mErr(err), mConnect(connect) {}

    // Help and List are answered without touching transport(), so they work when no service can be
    // reached.
    int run(const std::vector<std::string>& words) {
        ParsedCommand parsed = parseCommand(words);
        if (!parsed.command) return inputError(parsed.error);
        const Command& command = *parsed.command;
        switch (command.kind) {
            case CommandKind::Help:
                mOut << usageText();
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
        }
        return kExitFailed;
    }

    // Public because runTool also reports its own option errors here. With --json the error goes
    // to both streams, so a reader of standard output still gets an object.
    int inputError(const CommandError& error) {
        mErr << kPrefix << inputErrorLine(error) << "\n";
        if (mOptions.json) mOut << formatInputError(error);
        return kExitUsage;
    }

  private:
    // Connects on first use and returns the same pointer afterwards. A failed attempt leaves
    // mTransport null, so the next command tries again. The session keeps ownership.
    Transport* transport() {
        if (mTransport) return mTransport.get();
        std::string error;
        mTransport = mConnect(mOptions.waitMs, mOptions.timeoutMs, &error);
        if (!mTransport) {
            mErr << kPrefix << error << "\n";
            if (mOptions.json) {
                mOut << JsonObject().add("error", std::string_view(error)).str() << "\n";
            }
        }
        return mTransport.get();
    }

    // A dead peer stays dead: the next call connects again.
    int finish(const Reply& reply) {
        // This destroys the object behind the caller's `service` pointer, so finish must come
        // after its last use.
        if (reply.transportStatus != 0) mTransport.reset();
        return reply.ok() ? kExitOk : kExitFailed;
    }

    int operation(const Command& command) {
        Transport* service = transport();
        if (service == nullptr) return kExitFailed;
        Reply reply = service->call(command.code, command.args, command.operation->result);
        mOut << formatOperation(command, reply, mOptions.json);
        return finish(reply);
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

    int version() {
        Transport* service = transport();
        if (service == nullptr) return kExitFailed;
        Reply number = service->call(interfaceVersionCode(), {}, AidlType::Int);
        Reply hash;
        // The hash is asked for only once the version call has succeeded; otherwise formatVersion
        // gets a default Reply in its place.
        if (number.ok()) hash = service->call(interfaceHashCode(), {}, AidlType::String);
        mOut << formatVersion(number, hash, mOptions.json);
        // The reply of the last call made decides the exit code and whether the connection is
        // dropped.
        return number.ok() ? finish(hash) : finish(number);
    }

    const Options& mOptions;
    std::ostream& mOut;
    std::ostream& mErr;
    const Connector& mConnect;
    std::unique_ptr<Transport> mTransport;
};

// Requiring the "=" keeps a longer name such as --wait-msx from matching --wait-ms; it ends up as
// an unknown option.
bool isOption(const std::string& arg, const std::string& name) {
    return arg == name || arg.rfind(name + "=", 0) == 0;
}

// The milliseconds of the option at args[*i], given as "--name N" (advancing *i) or "--name=N".
bool parseMs(const std::vector<std::string>& args, size_t* i, int min, int* ms,
             std::string* problem) {
    const std::string& arg = args[*i];
    const size_t equals = arg.find('=');
    // Without an "=", equals is npos and substr takes the whole argument, so name is right in both
    // forms.
    const std::string name = arg.substr(0, equals);
    std::string value;
    if (equals == std::string::npos) {
        if (*i + 1 >= args.size()) {
            *problem = name + " needs a number of milliseconds";
            return false;
        }
        // Leaves *i on the value, and the loop in parseOptions then steps past it.
        value = args[++*i];
    } else {
        value = arg.substr(equals + 1);
    }
    std::optional<int32_t> parsed = parseInt32(value, problem);
    if (!parsed) {
        *problem = name + ": " + *problem;
        return false;
    }
    // Both ends are included: 0 is accepted for --wait-ms but not for --timeout-ms, whose minimum
    // is 1.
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
            options->fromStdin = true;
        } else if (isOption(arg, "--wait-ms")) {
            if (!parseMs(args, &i, 0, &options->waitMs, problem)) return i;
        } else if (isOption(arg, "--timeout-ms")) {
            if (!parseMs(args, &i, 1, &options->timeoutMs, problem)) return i;
        } else if (arg == "-h" || arg == "--help") {
            // Undoes an earlier --stdin, so that runTool takes its branch for empty words rather
            // than reading input.
            options->fromStdin = false;
            return args.size();  // the caller sees no call words and prints help
        } else if (arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9')) {
            *problem = "unknown option " + quote(arg);
            return i;
        } else {
            // The first plain word starts the call. A negative number such as -5 also lands here,
            // because a digit after the dash is not treated as an option.
            break;
        }
    }
    return i;
}

// parseOptions returns args.size() both for a help request and when only options were given; this
// tells the two apart.
bool wantsHelp(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "-h" || a == "--help"; });
}

}  // namespace

int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, const Connector& connect) {
    Options options;
    std::string problem;
    const size_t first = parseOptions(args, &options, &problem);
    // Built before the problem is checked so that inputError can honour a --json parsed ahead of
    // the bad option.
    Session session(options, out, err, connect);
    if (!problem.empty()) {
        return session.inputError({problem, "displayoutputctl --help shows the options"});
    }
    const std::vector<std::string> words(args.begin() + static_cast<std::ptrdiff_t>(first),
                                         args.end());
    if (words.empty() && !options.fromStdin) {
        if (wantsHelp(args)) {
            out << usageText();
            return kExitOk;
        }
        err << usageText();
        return kExitUsage;
    }
    if (!options.fromStdin) return session.run(words);
    if (!words.empty()) {
        return session.inputError(
                {"--stdin takes its calls from standard input, not the command "
                 "line",
                 "echo 'getDisplayOutput 0' | displayoutputctl --stdin"});
    }
    int status = kExitOk;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> lineWords = splitWords(line);
        // An empty first word is fine here: indexing an empty std::string at 0 yields the null
        // character.
        if (lineWords.empty() || lineWords[0][0] == '#') continue;
        // A failing line does not stop the ones after it. Lines ending in 0, 2 and 1 give 2
        // overall.
        status = std::max(status, session.run(lineWords));
        // Lets a program that feeds calls through a pipe read each answer before it sends the next
        // line.
        out.flush();
    }
    return status;
}

}  // namespace displayoutputctl
