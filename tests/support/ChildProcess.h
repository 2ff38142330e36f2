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
};

// A started program whose stdout and stderr go to temporary files. The destructor kills
// (SIGKILL) and reaps it if it still runs, and removes the files.
class ChildProcess {
  public:
    // path: the executable; args: its arguments after argv[0]; extraEnv: "NAME=value" entries
    // added to (or replacing in) this process's environment.
    ChildProcess(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit status once the process ended within timeout, else nullopt (it keeps running).
    std::optional<ExitStatus> waitForExit(
            std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool running();
    bool kill(int signal);

    std::string stdoutText() const;
    std::string stderrText() const;
    const std::string& stdoutPath() const { return stdoutPath_; }
    const std::string& stderrPath() const { return stderrPath_; }

  private:
    bool reap(bool block);

    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    std::string stdoutPath_;
    std::string stderrPath_;
};

// The whole content of a file, empty if it cannot be read.
std::string readFile(const std::string& path);

}  // namespace testsupport
