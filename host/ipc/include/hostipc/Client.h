#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hostipc/Message.h"

namespace hostipc {

// The calling side of one registered instance. Thread-safe: concurrent transact() calls each use a
// connection of their own, so they are served concurrently when the server has several threads.
class Client {
  public:
    virtual ~Client() = default;

    // Connects to a registered instance. On failure returns null, sets *status (if given) and
    // errno: STATUS_NAME_NOT_FOUND when no live server holds the name; STATUS_PERMISSION_DENIED
    // with EACCES when the registry is refused or the socket may not be reached, and with EPERM
    // when the server runs as a user other than the registry's owner or root: an impostor. Each
    // refusal says why in one line on stderr.
    static std::shared_ptr<Client> connect(const std::string& instance, int32_t* status = nullptr);

    // Sends one request and waits for its reply: one send and one receive; a kFlagOneway request
    // is only sent, and *reply is left as it was. Returns STATUS_OK with *reply filled
    // (reply->status is the server's transport status), or a transport error:
    // STATUS_DEAD_OBJECT when the server is gone, STATUS_FAILED_TRANSACTION when the request is
    // over kMaxPayloadBytes, STATUS_BAD_VALUE when it carries more than kMaxFds descriptors,
    // STATUS_WOULD_BLOCK when the server stayed full: a server that refuses the connection for
    // want of room has not read the request, which is sent again on a new connection, as binder
    // waits for a thread of a busy server, for a few seconds at most. A oneway request on a
    // connection that is refused is lost, as one to a dying server is.
    virtual int32_t transact(const Message& request, Message* reply) = 0;

    // False once the server is known to be gone.
    virtual bool isAlive() const = 0;

    // The server process, from the socket's peer credentials.
    virtual pid_t peerPid() const = 0;
};

}  // namespace hostipc
