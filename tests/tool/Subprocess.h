#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tooltest {

// A removed-on-destruction temporary directory, mode 0700.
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

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A child process with standard input from a given text and standard output and error captured in
// files. It leads a process group of its own; on destruction that whole group is killed (so
// daemons a script started go too) and the child is reaped.
class Subprocess {
    struct Key {
        explicit Key() = default;
    };

  public:
    explicit Subprocess(Key) {}
    static std::unique_ptr<Subprocess> start(const std::vector<std::string>& argv,
                                             const EnvChanges& env, const std::string& input = "");
    ~Subprocess();
    Subprocess(const Subprocess&) = delete;
    Subprocess& operator=(const Subprocess&) = delete;

    pid_t pid() const { return mPid; }

    // The exit status (128 + signal for a signalled end), or nullopt while it still runs after
    // timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();
    // Sends sig to the child alone.
    void signal(int sig);

    std::string out() const;
    std::string err() const;

  private:
    TempDir mDir;
    pid_t mPid = -1;
    std::optional<int> mStatus;
};

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a program to its end (killed after 30 s, which fails the calling test by its status).
Result run(const std::vector<std::string>& argv, const EnvChanges& env,
           const std::string& input = "");

// Polls condition every 20 ms until it holds or timeout passes; returns its last value.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace tooltest
