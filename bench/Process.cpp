/*
 * Starts child processes and reaps them, and offers polling with a time limit, a resident memory
 * reading and a temporary directory. A Process owns one child: moving it hands over the pid, and
 * destroying or overwriting it kills the child and waits for it, so no zombie stays behind.
 */
#include "Process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

extern char** environ;

namespace bench {

Process::~Process() {
    kill();
}

Process::Process(Process&& other) noexcept : mPid(std::exchange(other.mPid, -1)) {}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        kill();
        mPid = std::exchange(other.mPid, -1);
    }
    return *this;
}

Process Process::spawn(const std::vector<std::string>& argv, int stdoutFd) {
    // Built before fork(), so that the child makes only system calls and allocates nothing.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return Process();
    if (pid == 0) {
        // No child outlives an interrupted run.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            // The duplicate does not inherit close-on-exec, so it stays open in the new program.
            dup2(stdoutFd >= 0 ? stdoutFd : devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execve(args[0], args.data(), environ);
        // _exit() skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    return Process(pid);
}

int Process::wait() {
    if (mPid <= 0) return -1;
    int status = 0;
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
    // Forget the pid once reaped: the system may reuse it, and a later kill() must not hit a
    // stranger.
    mPid = -1;
    return status;
}

void Process::kill() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    wait();
}

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Tested before the deadline, so even a zero timeout checks once.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
            std::string(base && *base ? base : "/tmp") + "/displayoutput-bench-XXXXXX";
    // On failure mPath stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
}

TempDir::~TempDir() {
    if (mPath.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

}  // namespace bench
