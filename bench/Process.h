#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// A child process started from a program path; killed and reaped when destroyed.
class Process {
  public:
    Process() = default;
    ~Process();
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts argv[0] with argv, in the current environment. stdout goes to stdoutFd when given,
    // else with stderr to /dev/null. Returns an invalid Process on failure.
    static Process spawn(const std::vector<std::string>& argv, int stdoutFd = -1);

    bool valid() const { return mPid > 0; }
    pid_t pid() const { return mPid; }

    // Waits for the child to end and returns its wait status; -1 if there is no child.
    int wait();

    // Sends SIGKILL and reaps the child.
    void kill();

  private:
    explicit Process(pid_t pid) : mPid(pid) {}
    pid_t mPid = -1;
};

// Polls until ready() holds or the timeout passes; returns the last answer.
bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout);

// Resident set size of a process in KiB, from /proc; -1 if unreadable.
long residentKiB(pid_t pid);

// A fresh private directory under $TMPDIR (or /tmp), removed with its content when destroyed.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

}  // namespace bench
