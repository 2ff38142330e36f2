/*
 * Starts child processes with their standard streams in files of a private temporary directory,
 * and collects exit status and output. Subprocess::start prepares input, arguments and
 * environment, forks and execs; running() then reaps the child and keeps its status in mStatus, on
 * which waitForExit, signal and the destructor rely. The output files live as long as the
 * Subprocess, so out() and err() have to be read before it is destroyed, as run() does.
 */
#include "Subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tooltest {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> childEnvironment(const EnvChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool changed = false;
        // The whole name is compared, so a change to PATH leaves a variable such as PATH_X alone.
        for (const auto& change : changes) changed = changed || change.first == key;
        // Inherited entries under a changed name are dropped, so that a name does not appear twice
        // once the new values are added.
        if (!changed) env.push_back(entry);
    }
    for (const auto& [key, value] : changes) {
        if (value) env.push_back(key + "=" + *value);
    }
    return env;
}

// The pointers borrow the buffers of strings, which must stay alive and unchanged until exec. The
// closing null is the end mark execve needs.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// An exit with 3 gives 3, and an end by SIGKILL (9) gives 137.
int decode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tooltest.XXXXXX").string();
    // mkdtemp fills in the X characters in place. On failure mPath stays empty, and the destructor
    // then removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
}

std::unique_ptr<Subprocess> Subprocess::start(const std::vector<std::string>& argv,
                                              const EnvChanges& env, const std::string& input) {
    auto child = std::make_unique<Subprocess>(Key{});
    const std::string dir = child->mDir.path();
    // The temporary stream is closed at the end of this statement, so the input is complete on
    // disk before the child opens it.
    std::ofstream(dir + "/in", std::ios::binary) << input;
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = childEnvironment(env);
    // The arrays are built before fork, because a child forked from a process with threads may not
    // allocate memory safely.
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(envStrings);
    const std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";

    const pid_t pid = fork();
    if (pid < 0) return nullptr;
    if (pid == 0) {
        // The original descriptors close at exec, while the copies dup2 puts on 0, 1 and 2 do not
        // inherit the flag and stay open.
        const int inFd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (inFd < 0 || outFd < 0 || errFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 ||
            dup2(errFd, 2) < 0) {
            _exit(126);
        }
        // Its own process group, so a signal meant for it reaches nothing else.
        setpgid(0, 0);
        execve(argp[0], argp.data(), envp.data());
        // Reached when execve fails. _exit skips the exit handlers and stream buffers copied from
        // the parent.
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so that no signal can come before the child did it
    child->mPid = pid;
    return child;
}

Subprocess::~Subprocess() {
    if (mPid <= 0) return;
    // The negative number addresses the process group. This is done even after the child was
    // reaped, because others in its group may still run.
    kill(-mPid, SIGKILL);
    if (!mStatus) {
        int status = 0;
        waitpid(mPid, &status, 0);
    }
}

bool Subprocess::running() {
    if (mStatus) return false;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid) {
        // A child can be reaped just once, so the status is stored for later calls.
        mStatus = decode(status);
        return false;
    }
    return true;
}

// A timeout leaves the child running and returns nullopt.
std::optional<int> Subprocess::waitForExit(std::chrono::milliseconds timeout) {
    waitUntil([this] { return !running(); }, timeout);
    return mStatus;
}

void Subprocess::signal(int sig) {
    // After reaping, the pid may belong to another process, so nothing is sent then.
    if (running()) kill(mPid, sig);
}

std::string Subprocess::out() const {
    return readFile(mDir.path() + "/out");
}

std::string Subprocess::err() const {
    return readFile(mDir.path() + "/err");
}

Result run(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& input) {
    Result result;
    std::unique_ptr<Subprocess> child = Subprocess::start(argv, env, input);
    if (!child) return result;
    std::optional<int> status = child->waitForExit(std::chrono::seconds(30));
    // On a timeout the status is -1, and the child is killed when it goes out of scope on return.
    result.status = status.value_or(-1);
    result.out = child->out();
    result.err = child->err();
    return result;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // One last check, since the condition may have come true during the last sleep.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace tooltest
