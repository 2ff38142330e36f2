#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <string>

#include "hostipc/UniqueFd.h"

namespace hostipc {

// The address of the socket file at `path`. A path longer than sun_path holds is reached through
// /proc/self/fd of its directory, kept open for as long as the address lives, so a deep
// HOST_SERVICE_DIR still works; only a file name that does not fit even then is refused.
class UnixAddress {
  public:
    explicit UnixAddress(const std::string& path);
    // The socket file `name` directly inside the open directory dirFd, reached through that
    // descriptor whatever its path has become since it was opened. dirFd must stay open for as
    // long as the address is used.
    UnixAddress(int dirFd, const std::string& name);

    bool ok() const { return mOk; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&mAddress); }
    socklen_t size() const { return sizeof(mAddress); }

  private:
    bool assign(const std::string& path);

    sockaddr_un mAddress{};
    UniqueFd mDirectory;
    bool mOk = false;
};

// A SOCK_SEQPACKET socket connected to `path`, or an invalid fd with errno set.
UniqueFd connectTo(const std::string& path);
UniqueFd connectTo(const UnixAddress& address);

// The process and user at the other end of a connected socket.
bool peerCredentials(int fd, pid_t* pid, uid_t* uid);

}  // namespace hostipc
