#pragma once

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
    // Appends to path, creating it with mode 0600. False with *error set when it cannot be opened.
    bool openFile(const std::string& path, std::string* error);

    void record(const std::string& call, int result);

    // "name a b c": the form of a trace line.
    static std::string format(const char* name, std::initializer_list<long long> args);

  private:
    std::mutex mLock;
    ScopedFd mFile;
};

}  // namespace composer
