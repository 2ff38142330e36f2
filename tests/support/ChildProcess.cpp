/*
 * Starts a program with fork and execve and collects its output through temporary files. The
 * constructor prepares files, arguments and environment, then forks; if a step before that fails
 * it returns early and started() stays false. Waiting, polling and signalling all go through
 * reap(), which stores the exit status once and answers from it afterwards. The destructor ends
 * what still runs and deletes the files, so output must be read while the object lives.
 */
#include "ChildProcess.h"

#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "WaitUntil.h"

extern char** environ;

namespace testsupport {

namespace {

// mkstemp creates the file and writes its final name into pattern. The descriptor closes on
// return, leaving an empty file to be reopened by path; an empty string means failure.
std::string makeTempFile(const char* label) {
    std::string pattern = tempRoot() + "/displayoutput-child-" + label + "-XXXXXX";
    android::base::unique_fd fd(mkstemp(pattern.data()));
    return fd.ok() ? pattern : std::string();
}

// For an entry without '=', find gives npos and the whole entry counts as the name.
std::string variableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The parent's environment with the extra "NAME=value" entries applied in order (a later entry for
// a name replaces an earlier one, so a test can override what ScopedHostDirs set), then without
// the unset names.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra,
                                           const std::vector<std::string>& unset) {
    std::vector<std::string> merged;
    // environ itself can be null, for example after clearenv().
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        merged.emplace_back(*entry);
    }
    // With "A=1" inherited and extra entries "A=2" and "A=3", the first overwrites A in place and
    // the second overwrites it again, so the child sees A=3. Listing A in unset then removes it
    // altogether.
    for (const std::string& e : extra) {
        const std::string name = variableName(e);
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const std::string& m) { return variableName(m) == name; });
        if (same != merged.end()) {
            *same = e;
        } else {
            merged.push_back(e);
        }
    }
    merged.erase(std::remove_if(merged.begin(), merged.end(),
                                [&](const std::string& m) {
                                    return std::find(unset.begin(), unset.end(), variableName(m)) !=
                                           unset.end();
                                }),
                 merged.end());
    return merged;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the check brings out write errors that buffering would otherwise hide until
    // the file closes.
    return static_cast<bool>(out.flush());
}

// The pointers lead into the given strings, so the vector must stay alive and unchanged until
// execve. The closing null marks the end of the array, as execve requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Fills the first four options by position, so the order of the members in ChildOptions matters
// here.
ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv)
    : ChildProcess(path, args, ChildOptions{extraEnv, {}, std::nullopt, false}) {}

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           const ChildOptions& options)
    : ownProcessGroup_(options.ownProcessGroup) {
    // No stdout file is made when the caller supplied a descriptor, so stdoutText() then returns
    // an empty string.
    if (!options.discardOutput) {
        if (options.stdoutFd < 0) stdoutPath_ = makeTempFile("out");
        stderrPath_ = makeTempFile("err");
        if ((options.stdoutFd < 0 && stdoutPath_.empty()) || stderrPath_.empty()) return;
    }
    if (options.input) {
        stdinPath_ = makeTempFile("in");
        if (stdinPath_.empty() || !writeFile(stdinPath_, *options.input)) return;
    }

    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    auto openFor = [](const std::string& file, int flags) {
        // O_CLOEXEC closes these descriptors at execve, while the copies dup2 makes on 0, 1 and 2
        // lack the flag and stay open in the program.
        return android::base::unique_fd(open(file.c_str(), flags | O_CLOEXEC));
    };
    android::base::unique_fd in = openFor(stdinPath_.empty() ? "/dev/null" : stdinPath_, O_RDONLY);
    android::base::unique_fd out =
            openFor(stdoutPath_.empty() ? "/dev/null" : stdoutPath_, O_WRONLY | O_TRUNC);
    android::base::unique_fd err =
            openFor(stderrPath_.empty() ? "/dev/null" : stderrPath_, O_WRONLY | O_TRUNC);
    if (!in.ok() || !out.ok() || !err.ok()) return;
    const int outFd = options.stdoutFd >= 0 ? options.stdoutFd : out.get();

    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = mergedEnvironment(options.env, options.unsetEnv);
    std::vector<char*> argvPtrs = pointers(argv);
    std::vector<char*> envpPtrs = pointers(envp);
    // Taken before the fork, for the child to compare with getppid().
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0) {
        // Set before exec, so no signal to the group can miss the child.
        if (options.ownProcessGroup) setpgid(0, 0);
        if (options.dieWithParent) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have died before prctl took effect, in which case no death signal
            // would come. A changed parent id reveals that, and the child leaves at once.
            if (getppid() != parent) _exit(127);
        }
        if (dup2(in.get(), STDIN_FILENO) < 0 || dup2(outFd, STDOUT_FILENO) < 0 ||
            dup2(err.get(), STDERR_FILENO) < 0) {
            _exit(127);
        }
        execve(path.c_str(), argvPtrs.data(), envpPtrs.data());
        // Reached when execve failed; 127 is also what a shell reports for a command it can't
        // find. The caller sees a started child that exited with 127.
        _exit(127);
    }
    if (pid > 0) pid_ = pid;
}

ChildProcess::~ChildProcess() {
    if (started() && ownProcessGroup_) {
        // The group may outlive its leader: what the child started still runs in it.
        ::kill(-pid_, SIGKILL);
        reap(true);
    } else if (started() && !reap(false)) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    for (const std::string* file : {&stdinPath_, &stdoutPath_, &stderrPath_}) {
        if (!file->empty()) unlink(file->c_str());
    }
}

// Returns true once the status is known. The early return matters: after a successful waitpid the
// kernel may give the pid to another process, so it must not be waited for again.
bool ChildProcess::reap(bool block) {
    if (status_) return true;
    if (!started()) return false;
    int raw = 0;
    pid_t r;
    do {
        // With WNOHANG, waitpid gives 0 while the child still runs, which the comparison below
        // turns into false.
        r = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    ExitStatus status;
    if (WIFEXITED(raw)) {
        status.exited = true;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.signal = WTERMSIG(raw);
    }
    status_ = status;
    return true;
}

// Checks every 2 ms. A timeout leaves the child alone, so the caller may wait again.
std::optional<ExitStatus> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (!started()) return std::nullopt;
    if (!waitUntil([this] { return reap(false); }, timeout, std::chrono::milliseconds(2))) {
        return std::nullopt;
    }
    return status_;
}

bool ChildProcess::running() {
    return started() && !reap(false);
}

// running() reaps an ended child first, so no signal goes to a pid that has been released.
bool ChildProcess::kill(int signal) {
    return running() && ::kill(pid_, signal) == 0;
}

std::string ChildProcess::stdoutText() const {
    return stdoutPath_.empty() ? std::string() : readFile(stdoutPath_);
}

std::string ChildProcess::stderrText() const {
    return stderrPath_.empty() ? std::string() : readFile(stderrPath_);
}

// A child ended by signal 9 gives status 137, that is 128 + 9.
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const ChildOptions& options, std::chrono::milliseconds timeout) {
    ProgramResult result;
    ChildProcess child(path, args, options);
    if (!child.started()) return result;
    if (const std::optional<ExitStatus> status = child.waitForExit(timeout)) {
        result.status = status->shellStatus();
    }
    // Read after a timeout too, so the result holds what was written up to then. The child is
    // killed when it goes out of scope at the return.
    result.out = child.stdoutText();
    result.err = child.stderrText();
    return result;
}

}  // namespace testsupport
