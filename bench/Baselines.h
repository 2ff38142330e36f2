#pragma once

#include <string>

#include "TempDir.h"

namespace bench {

// The durable setter's bare baseline: the bytes it stores, written as durably as the store
// writes them, in this process.
class DurableWrite {
  public:
    DurableWrite();
    ~DurableWrite();
    DurableWrite(const DurableWrite&) = delete;
    DurableWrite& operator=(const DurableWrite&) = delete;

    bool ok() const { return mDirFd >= 0; }
    bool write();

  private:
    testsupport::TempDir mDir;
    int mDirFd = -1;
};

// Fork, exec and exit of the program that does nothing but is linked like displayoutputd.
bool execTrivialProgram();

}  // namespace bench
