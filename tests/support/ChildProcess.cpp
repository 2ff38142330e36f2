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

#include "WaitUntil.h"

extern char** environ;

namespace testsupport {

namespace {

std::string makeTempFile(const char* label) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string((tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp") +
                          "/displayoutput-child-" + label + "-XXXXXX";
    android::base::unique_fd fd(mkstemp(pattern.data()));
    return fd.ok() ? pattern : std::string();
}

std::string variableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The parent's environment with the extra "NAME=value" entries applied in order: a later entry for
// a name replaces an earlier one, so a test can override what ScopedHostDirs set.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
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
    return merged;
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
    : stdoutPath_(makeTempFile("out")), stderrPath_(makeTempFile("err")) {
    if (stdoutPath_.empty() || stderrPath_.empty()) return;

    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = mergedEnvironment(extraEnv);
    std::vector<char*> argvPtrs = pointers(argv);
    std::vector<char*> envpPtrs = pointers(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath_.c_str(),
                                     O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(),
                                     O_WRONLY | O_TRUNC, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argvPtrs.data(), envpPtrs.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (started() && !reap(false)) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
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

}  // namespace testsupport
