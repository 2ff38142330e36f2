#pragma once

#include <hostipc/UniqueFd.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "CallShape.h"

namespace bench {

// A call's floor: bare processes that pass the call's messages over SOCK_SEQPACKET in its shape
// and do nothing else. This process sends the request to the first child; that child stores the
// property durably if the call does, makes the call's HAL exchanges with the second child (which
// answers each with its reply's bytes) and replies. What a call costs beyond its floor is the
// system's own.
class FloorChain {
  public:
    // storeDir: where the durable store writes, on the file system of the real property store.
    FloorChain(const CallShape& shape, const std::string& storeDir);
    ~FloorChain();
    FloorChain(const FloorChain&) = delete;
    FloorChain& operator=(const FloorChain&) = delete;

    bool ok() const { return mFd.ok(); }
    bool call();
    // The children, in the order of the chain.
    const std::vector<pid_t>& pids() const { return mPids; }

  private:
    CallShape mShape;
    hostipc::UniqueFd mFd;
    hostipc::UniqueFd mStoreDir;
    std::string mStorePath;
    std::string mStoreTemp;
    std::vector<pid_t> mPids;
    std::vector<uint8_t> mOut;
    std::vector<uint8_t> mIn;
};

// What the property store does for a durable write, and nothing else: the value to a new file,
// fsync, rename over the key's file, fsync of the directory. Only system calls, so that a forked
// child may run it.
bool durableStore(int dirFd, const char* temp, const char* path, const char* value);

}  // namespace bench
