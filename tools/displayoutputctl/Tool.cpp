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
constexpr int kMaxWaitMs = 10 * 60 * 1000;

struct Options {
    bool json = false;
    bool fromStdin = false;
    int waitMs = kDefaultWaitMs;
};

class Session {
  public:
    Session(const Options& options, std::ostream& out, std::ostream& err, const Connector& connect)
        : mOptions(options), mOut(out), mErr(err), mConnect(connect) {}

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

    int inputError(const CommandError& error) {
        mErr << kPrefix << inputErrorLine(error) << "\n";
        if (mOptions.json) mOut << formatInputError(error);
        return kExitUsage;
    }

  private:
    Transport* transport() {
        if (mTransport) return mTransport.get();
        std::string error;
        mTransport = mConnect(mOptions.waitMs, &error);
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
        if (number.ok()) hash = service->call(interfaceHashCode(), {}, AidlType::String);
        mOut << formatVersion(number, hash, mOptions.json);
        return number.ok() ? finish(hash) : finish(number);
    }

    const Options& mOptions;
    std::ostream& mOut;
    std::ostream& mErr;
    const Connector& mConnect;
    std::unique_ptr<Transport> mTransport;
};

// Parses the leading options; returns the index of the first word of the call, or sets *problem.
size_t parseOptions(const std::vector<std::string>& args, Options* options, std::string* problem) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            options->json = true;
        } else if (arg == "--stdin" || arg == "-") {
            options->fromStdin = true;
        } else if (arg == "--wait-ms" || arg.rfind("--wait-ms=", 0) == 0) {
            std::string value;
            if (arg == "--wait-ms") {
                if (i + 1 >= args.size()) {
                    *problem = "--wait-ms needs a number of milliseconds";
                    return i;
                }
                value = args[++i];
            } else {
                value = arg.substr(std::string("--wait-ms=").size());
            }
            std::optional<int32_t> ms = parseInt32(value, problem);
            if (!ms) {
                *problem = "--wait-ms: " + *problem;
                return i;
            }
            if (*ms < 0 || *ms > kMaxWaitMs) {
                *problem = "--wait-ms must be from 0 to " + std::to_string(kMaxWaitMs);
                return i;
            }
            options->waitMs = *ms;
        } else if (arg == "-h" || arg == "--help") {
            options->fromStdin = false;
            return args.size();  // the caller sees no call words and prints help
        } else if (arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9')) {
            *problem = "unknown option " + quote(arg);
            return i;
        } else {
            break;
        }
    }
    return i;
}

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
        if (lineWords.empty() || lineWords[0][0] == '#') continue;
        status = std::max(status, session.run(lineWords));
        out.flush();
    }
    return status;
}

}  // namespace displayoutputctl
