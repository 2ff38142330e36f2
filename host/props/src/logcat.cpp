// logcat for the host: reads the run's log file (threadtime lines, as the host liblog writes
// them) and shows the lines its filters pass, as the platform's logcat reads its buffers.
#include <android-base/unique_fd.h>
#include <android/log.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LogLine.h"
#include "LogTags.h"

namespace {

// Parses the command line, builds one filter from it and then loops: the reader drains the open
// file into whole lines, the filter picks those to print, and the loop either ends after one pass
// (-d) or checks whether the path now names another file before it sleeps. The descriptor belongs
// to main and the reader only borrows its number, so switching files takes a new descriptor and a
// new reader together. Bad arguments exit with 2, a log that cannot be opened or read with 1.
constexpr char kUsage[] =
        "usage: logcat [-d] [-s] [--pid=PID] [--file=FILE] [FILTERSPEC...]\n"
        "Shows the lines of the run's log ($HOST_LOG_FILE, which the env file of scripts/run\n"
        "exports) and follows it until interrupted.\n"
        "  -d          dump the log and exit, do not follow\n"
        "  -s          silence every tag not named: the same as the filterspec *:S\n"
        "  --pid=PID   only the lines of that process\n"
        "  --file=FILE read FILE instead\n"
        "FILTERSPEC is TAG:P, P one of V D I W E F S (verbose to silent), as ANDROID_LOG_TAGS\n"
        "takes them; without any, ANDROID_LOG_TAGS is used. Lines that are no log lines (of\n"
        "the run script, say) show only while no filter is set.\n";

// The pause after reaching the end of the file, so new lines can show up to about 200 ms late.
constexpr int kFollowPollMs = 200;

struct Options {
    bool dump = false;
    bool silenceOthers = false;
    // -1 means no --pid was given; parse refuses values of 0 or less, so Filter can test for > 0.
    long pid = -1;
    std::string file;
    // Each filterspec is added with a space before it, giving " A:I B:W"; empty means none was
    // given, and Filter then turns to the environment.
    std::string specs;
};

// Takes both --pid=12 and --pid 12. The second form moves *i onto the value, so that parse does
// not read it again as an argument. False means arg is some other option.
bool valueOf(const std::string& arg, const char* name, std::vector<std::string>& args, size_t* i,
             std::string* value) {
    const std::string prefix = std::string(name) + "=";
    if (arg.rfind(prefix, 0) == 0) {
        *value = arg.substr(prefix.size());
        return true;
    }
    if (arg != name) return false;
    if (*i + 1 >= args.size()) {
        std::fprintf(stderr, "logcat: %s needs a value\n%s", name, kUsage);
        std::exit(2);
    }
    *value = args[++*i];
    return true;
}

Options parse(std::vector<std::string> args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (arg == "-d") {
            options.dump = true;
        } else if (arg == "-s") {
            options.silenceOthers = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (valueOf(arg, "--pid", args, &i, &value)) {
            char* end = nullptr;
            options.pid = std::strtol(value.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "12x" leaves end at the x. An
            // empty value leaves end at the terminator and needs its own test.
            if (value.empty() || *end != '\0' || options.pid <= 0) {
                std::fprintf(stderr, "logcat: --pid takes a process id, not '%s'\n", value.c_str());
                std::exit(2);
            }
        } else if (valueOf(arg, "--file", args, &i, &options.file)) {
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "logcat: unknown option '%s'\n%s", arg.c_str(), kUsage);
            std::exit(2);
        } else {
            if (!liblog::IsFilterSpec(arg)) {
                std::fprintf(stderr, "logcat: '%s' is no filterspec (TAG:P, P one of VDIWEFS)\n",
                             arg.c_str());
                std::exit(2);
            }
            options.specs += " " + arg;
        }
    }
    return options;
}

class Filter {
  public:
    explicit Filter(const Options& options) : mPid(options.pid) {
        std::string specs = options.specs;
        if (specs.empty()) {
            const char* env = std::getenv("ANDROID_LOG_TAGS");
            if (env != nullptr) specs = env;
        }
        // Goes in front of specs from either source, so -s also combines with ANDROID_LOG_TAGS.
        if (options.silenceOthers) specs = "*:S " + specs;
        // Computed after the environment and -s are merged in, because each of them counts as a
        // filter and hides lines that do not parse.
        mAny = !specs.empty() || mPid > 0;
        mTags = liblog::LogTags::Parse(specs);
    }

    bool passes(const std::string& line) const {
        liblog::LogLine parsed;
        if (!liblog::ParseThreadtime(line, &parsed)) return !mAny;
        if (mPid > 0 && parsed.pid != mPid) return false;
        const int level = mTags.levelFor(parsed.tag);
        // A negative level means the specs say nothing about this tag, so the line shows. With
        // level 5, priority 4 is hidden and 5 passes.
        return level < 0 || parsed.priority >= level;
    }

  private:
    long mPid;
    bool mAny = false;
    liblog::LogTags mTags;
};

// Reads whole lines from fd; a partial last line waits for its end while following.
class LineReader {
  public:
    explicit LineReader(int fd) : mFd(fd) {}

    // Appends the complete lines read now; false at a read error.
    bool read(std::vector<std::string>* lines) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(mFd, buffer, sizeof buffer);
            if (n < 0) return errno == EINTR;
            // The descriptor keeps its offset at the end of the file, so the next call gets just
            // what was appended since.
            if (n == 0) return true;
            mPending.append(buffer, static_cast<size_t>(n));
            size_t start = 0;
            // With "ab\ncd" pending, "ab" is pushed, start becomes 3 and "cd" stays for the next
            // read.
            for (size_t nl; (nl = mPending.find('\n', start)) != std::string::npos; start = nl + 1) {
                lines->push_back(mPending.substr(start, nl - start));
            }
            mPending.erase(0, start);
        }
    }

    // Moves the unfinished line out, so call it once, when no more reading follows.
    std::string rest() { return std::move(mPending); }

  private:
    int mFd;
    std::string mPending;
};

// The file's identity, to see that the run started a new log (scripts/run renames the old one).
bool sameFile(int fd, const std::string& path) {
    struct stat open {
    }, named{};
    // If either lookup fails, as when the old log is renamed and the new one not yet made, the
    // answer is "same" and main keeps its descriptor.
    if (fstat(fd, &open) != 0 || stat(path.c_str(), &named) != 0) return true;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

android::base::unique_fd openLog(const std::string& path) {
    // With O_NOFOLLOW a symlink as the last component makes the open fail; the caller has to check
    // for a negative descriptor.
    return android::base::unique_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(std::vector<std::string>(argv + 1, argv + argc));
    std::string path = options.file;
    if (path.empty()) {
        const char* env = std::getenv("HOST_LOG_FILE");
        if (env == nullptr || *env == '\0') {
            std::fputs(
                    "logcat: no log to read: HOST_LOG_FILE is unset (source the env file that "
                    "scripts/run prints, or give --file FILE)\n",
                    stderr);
            return 1;
        }
        path = env;
    }
    android::base::unique_fd fd = openLog(path);
    if (fd.get() < 0) {
        std::fprintf(stderr, "logcat: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    const Filter filter(options);
    auto show = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (filter.passes(line)) std::printf("%s\n", line.c_str());
        }
        // Flushed per batch, or a pipe would see followed lines only once stdio's buffer fills.
        std::fflush(stdout);
    };
    LineReader reader(fd.get());
    for (;;) {
        std::vector<std::string> lines;
        if (!reader.read(&lines)) {
            std::fprintf(stderr, "logcat: reading %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        show(lines);
        if (options.dump) {
            const std::string rest = reader.rest();
            // A last line without a newline would otherwise be missing from a dump.
            if (!rest.empty()) show({rest});
            return 0;
        }
        if (!sameFile(fd.get(), path)) {
            android::base::unique_fd next = openLog(path);
            // If the new log cannot be opened yet, the old one stays in use and the next round
            // tries again.
            if (next.get() >= 0) {
                fd = std::move(next);
                // A fresh reader starts with nothing pending, so a partial line of the old log is
                // not joined to the new one's first line.
                reader = LineReader(fd.get());
                continue;
            }
        }
        // Without descriptors poll is a plain sleep; on a regular file it would report readable at
        // once, even at the end.
        poll(nullptr, 0, kFollowPollMs);
    }
}
