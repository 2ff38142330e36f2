#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hostipc/Message.h"

namespace hostipc {

// Who sent the transaction being served, from the connection's peer credentials.
struct CallContext {
    pid_t pid = 0;
    uid_t uid = 0;
};

// Serves one request: fills *reply (data, fds and status). Runs on a thread that joined the server.
using Handler = std::function<void(const Message& request, Message* reply, const CallContext&)>;

// Listens on the sockets of its instances and serves their transactions on the threads that join
// it. Each joined thread serves one transaction at a time, to completion. A client that misbehaves
// (silent, flooding, sending garbage, hanging up, never reading) never stalls or crashes it. It
// keeps at most HOST_IPC_MAX_CONNECTIONS connections open (by default 1024, or half the process's
// descriptor limit when that is less), and at most an eighth of them (or 16) from one client
// process, so that no process can hold them all; a connection beyond either, or beyond the
// descriptors the process has left, is told that the server is full and closed as it arrives,
// and its client's call waits a while for room (see Client::transact).
class Server {
  public:
    virtual ~Server() = default;

    static std::unique_ptr<Server> create();

    // Binds the instance's socket in the registry. STATUS_ALREADY_EXISTS when a live server holds
    // the name; a stale socket left by a dead process is replaced. STATUS_OK on success.
    virtual int32_t addInstance(const std::string& instance, Handler handler) = 0;

    // Serves on the calling thread until shutdown(). Several threads may join at once.
    virtual void join() = 0;

    // Makes every join() return; used by tests.
    virtual void shutdown() = 0;

    // The context of the transaction that the calling thread is serving, or null outside one.
    static const CallContext* currentCall();
};

}  // namespace hostipc
