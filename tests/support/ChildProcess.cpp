#include "ChildProcess.h"

#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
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

std::string makeTempFile(const char* label) {
    std::string pattern = tempRoot() + "/displayoutput-child-" + label + "-XXXXXX";
    android::base::unique_fd fd(mkstemp(pattern.data()));
    return fd.ok() ? pattern : std::string();
}

std::string variableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The parent's environment with the extra "NAME=value" entries applied in order (a later entry for
// a name replaces an earlier one, so a test can override what ScopedHostDirs set), then without
// the unset names.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra,
                                           const std::vector<std::string>& unset) {
    std::vector<std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        merged.emplace_back(*entry);
    }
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
    return static_cast<bool>(out.flush());
}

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

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv)
    : ChildProcess(path, args, ChildOptions{extraEnv, {}, std::nullopt, false}) {}

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           const ChildOptions& options)
    : ownProcessGroup_(options.ownProcessGroup),
      stdoutPath_(makeTempFile("out")),
      stderrPath_(makeTempFile("err")) {
    if (stdoutPath_.empty() || stderrPath_.empty()) return;
    if (options.input) {
        stdinPath_ = makeTempFile("in");
        if (stdinPath_.empty() || !writeFile(stdinPath_, *options.input)) return;
    }

    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = mergedEnvironment(options.env, options.unsetEnv);
    std::vector<char*> argvPtrs = pointers(argv);
    std::vector<char*> envpPtrs = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                     stdinPath_.empty() ? "/dev/null" : stdinPath_.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath_.c_str(),
                                     O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(),
                                     O_WRONLY | O_TRUNC, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownProcessGroup_) {
        // Set before exec, so no signal to the group can miss the child.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argvPtrs.data(), envpPtrs.data()) ==
        0) {
        pid_ = pid;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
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
    if (!stdinPath_.empty()) unlink(stdinPath_.c_str());
    if (!stdoutPath_.empty()) unlink(stdoutPath_.c_str());
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

bool ChildProcess::reap(bool block) {
    if (status_) return true;
    if (!started()) return false;
    int raw = 0;
    pid_t r;
    do {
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

bool ChildProcess::kill(int signal) {
    return running() && ::kill(pid_, signal) == 0;
}

std::string ChildProcess::stdoutText() const {
    return readFile(stdoutPath_);
}

std::string ChildProcess::stderrText() const {
    return readFile(stderrPath_);
}

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const ChildOptions& options, std::chrono::milliseconds timeout) {
    ProgramResult result;
    ChildProcess child(path, args, options);
    if (!child.started()) return result;
    if (const std::optional<ExitStatus> status = child.waitForExit(timeout)) {
        result.status = status->shellStatus();
    }
    result.out = child.stdoutText();
    result.err = child.stderrText();
    return result;
}

}  // namespace testsupport
