#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ExitStatus {
    bool exited = false;  // ended through exit(); code holds its status
    int code = -1;
    int signal = 0;  // the signal that ended it, when it did not exit

    // The status as a shell reports it: the exit code, or 128 + the signal.
    int shellStatus() const { return exited ? code : (signal > 0 ? 128 + signal : -1); }
};

// How a child is started, beyond its program and arguments.
struct ChildOptions {
    // "NAME=value" entries added to (or replacing in) this process's environment.
    std::vector<std::string> env;
    // Names taken out of the child's environment, after env is applied.
    std::vector<std::string> unsetEnv;
    // What the child reads on stdin; without it, /dev/null.
    std::optional<std::string> input;
    // The child leads a process group of its own and the destructor kills that whole group, so
    // that daemons a script started go with it.
    bool ownProcessGroup = false;
    // The child gets SIGKILL when the thread that started it ends, so that an interrupted run
    // (a benchmark stopped with Ctrl-C) leaves no process behind.
    bool dieWithParent = false;
    // stdout and stderr go to /dev/null instead of temporary files; the *Text() calls read "".
    bool discardOutput = false;
    // stdout goes to this descriptor (kept open by the caller) instead of a file; stderr follows
    // discardOutput.
    int stdoutFd = -1;
};

// A started program whose stdout and stderr go to temporary files (unless the options say
// otherwise). The destructor kills (SIGKILL) and reaps it if it still runs, and removes the files.
class ChildProcess {
  public:
    // path: the executable; args: its arguments after argv[0]; extraEnv: "NAME=value" entries
    // added to (or replacing in) this process's environment.
    ChildProcess(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {});
    ChildProcess(const std::string& path, const std::vector<std::string>& args,
                 const ChildOptions& options);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit status once the process ended within timeout, else nullopt (it keeps running).
    std::optional<ExitStatus> waitForExit(
            std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool running();
    // Sends signal to the child alone, also when it leads a group.
    bool kill(int signal);

    std::string stdoutText() const;
    std::string stderrText() const;
    const std::string& stdoutPath() const { return stdoutPath_; }
    const std::string& stderrPath() const { return stderrPath_; }

  private:
    bool reap(bool block);

    pid_t pid_ = -1;
    bool ownProcessGroup_ = false;
    std::optional<ExitStatus> status_;
    std::string stdinPath_;
    std::string stdoutPath_;
    std::string stderrPath_;
};

struct ProgramResult {
    int status = -1;  // ExitStatus::shellStatus(), or -1 when it did not end in time
    std::string out;
    std::string err;
};

// Runs a program to its end; one still running after timeout is killed and gets status -1.
ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const ChildOptions& options = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The whole content of a file, empty if it cannot be read.
std::string readFile(const std::string& path);

}  // namespace testsupport
