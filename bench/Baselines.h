#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Children.h"
#include "TempDir.h"

namespace bench {

// The floor: a request and its reply over SOCK_SEQPACKET between this process and a child that
// echoes, with the payload sizes of an empty binder call.
class SeqpacketEcho {
  public:
    SeqpacketEcho();
    ~SeqpacketEcho();
    SeqpacketEcho(const SeqpacketEcho&) = delete;
    SeqpacketEcho& operator=(const SeqpacketEcho&) = delete;

    bool ok() const { return mFd >= 0; }
    bool roundTrip();

  private:
    int mFd = -1;
    pid_t mChild = -1;
    std::vector<uint8_t> mRequest;
    std::vector<uint8_t> mReply;
};

// The persisted setter's baseline: the bytes it stores, written as durably as the store writes.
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
    std::string mPath;
    std::string mTemp;
    int mDirFd = -1;
};

// Fork, exec and exit of the program that does nothing but is linked like displayoutputd.
bool execTrivialProgram();

}  // namespace bench
