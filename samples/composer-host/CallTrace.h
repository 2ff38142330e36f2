#pragma once

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>

#include "ScopedFd.h"

namespace composer {

// Records each backend call: one liblog DEBUG line with its result and, when a trace file is open,
// one line "<operation> <arg> <arg> ..." (decimal arguments in operation order) written and
// flushed whole. Safe to call from several threads; lines never interleave.
class CallTrace {
  public:
    // Whether DEBUG lines of the trace's tag are logged is asked once, here: composer-host sets
    // its log level before it makes its trace, and its environment never changes after start.
    CallTrace();

    // Appends to path, creating it with mode 0600. The file must be a regular file (never reached
    // through a symlink at path; a FIFO is refused without waiting for a reader) in a directory
    // that is this user's own and writable by nobody else. False with *error set otherwise.
    bool openFile(const std::string& path, std::string* error);

    // Whether a record would write anything, so that a quiet trace costs a call no formatting.
    bool wanted() const { return mLogged || mFileOpen.load(std::memory_order_acquire); }

    void record(const std::string& call, int result);

    // "name a b c": the form of a trace line.
    static std::string format(const char* name, std::initializer_list<long long> args);

  private:
    const bool mLogged;
    std::atomic<bool> mFileOpen{false};
    std::mutex mLock;
    ScopedFd mFile;
};

}  // namespace composer
