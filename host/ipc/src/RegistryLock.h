#pragma once

#include <chrono>
#include <string>

#include "hostipc/UniqueFd.h"

namespace hostipc {

// Serializes the check-and-replace of stale sockets between processes: an exclusive flock on
// ".lock" in the registry directory, held while the object lives. Whoever holds it does so for a
// few system calls; one that holds it longer is stuck or hostile, so the wait is bounded and
// registration fails rather than hanging.
class RegistryLock {
  public:
    static constexpr std::chrono::milliseconds kMaxWait{2000};

    // dirFd: the open registry directory; dir: its path, for the message.
    RegistryLock(int dirFd, const std::string& dir);

    bool held() const { return mFd.ok(); }
    // Why it is not held: one line naming the lock file.
    const std::string& error() const { return mError; }

  private:
    UniqueFd mFd;
    std::string mError;
};

}  // namespace hostipc
