#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <string>

#include "hostipc/UniqueFd.h"

namespace hostipc {

// Fills *address for `path`; false when the path does not fit sun_path.
bool unixAddress(const std::string& path, sockaddr_un* address);

// A SOCK_SEQPACKET socket connected to `path`, or an invalid fd with errno set.
UniqueFd connectTo(const std::string& path);

// The process and user at the other end of a connected socket.
bool peerCredentials(int fd, pid_t* pid, uid_t* uid);

}  // namespace hostipc
