#include "hostipc/Client.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RegistryDir.h"
#include "UnixSocket.h"
#include "hostipc/Registry.h"
#include "hostipc/Status.h"
#include "hostipc/Wire.h"

namespace hostipc {
namespace {

// Idle connections kept for reuse; more concurrent callers than this open and close their own.
constexpr size_t kMaxIdleConnections = 8;
// How long a call waits for room in a full server, trying again after pauses that grow from the
// first to the last.
constexpr std::chrono::seconds kFullWait{2};
constexpr std::chrono::milliseconds kFirstFullPause{1};
constexpr std::chrono::milliseconds kLastFullPause{50};

class SocketClient : public Client {
  public:
    SocketClient(std::string path, UniqueFd first, pid_t peer)
        : mPath(std::move(path)), mPeerPid(peer) {
        mIdle.push_back(std::move(first));
    }

    int32_t transact(const Message& request, Message* reply) override {
        if (request.data.size() > kMaxPayloadBytes) return kStatusFailedTransaction;
        if (request.fds.size() > kMaxFds) return kStatusBadValue;
        const auto giveUp = std::chrono::steady_clock::now() + kFullWait;
        auto pause = kFirstFullPause;
        for (;;) {
            const int32_t status = transactOnce(request, reply);
            if (status != wire::kReceivedServerFull) return status;
            if (std::chrono::steady_clock::now() + pause > giveUp) return kStatusWouldBlock;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kLastFullPause);
        }
    }

    bool isAlive() const override { return mAlive.load(std::memory_order_acquire); }
    pid_t peerPid() const override { return mPeerPid; }

  private:
    // One attempt on one connection; wire::kReceivedServerFull when the server refused it.
    int32_t transactOnce(const Message& request, Message* reply) {
        if (!mAlive.load(std::memory_order_acquire)) return kStatusDeadObject;

        UniqueFd connection = takeConnection();
        if (!connection.ok()) return markDead();

        int32_t status = wire::send(connection.get(), request, -1);
        if (status == kStatusDeadObject) return refusedOrDead(connection.get());
        // A send that failed may have left half a message behind: the connection is not reused.
        if (status != kStatusOk) return status;
        if ((request.flags & kFlagOneway) != 0) {
            giveBack(std::move(connection));
            return status;
        }
        status = wire::receive(connection.get(), reply);
        if (status == kStatusDeadObject) return refusedOrDead(connection.get());
        // A malformed reply leaves the connection in an unknown state: it is not reused.
        if (status == kStatusOk) giveBack(std::move(connection));
        return status;
    }

    // A connection the server hung up on: refused, when the server's notice of it is there to
    // read, or the server is gone. A server that closes a connection with a request unread makes
    // the kernel report a reset first, and the notice on the next receive.
    int32_t refusedOrDead(int fd) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Message notice;
            const int32_t status = wire::receive(fd, &notice, false);
            if (status == wire::kReceivedServerFull) return status;
            if (status != kStatusDeadObject) break;
        }
        return markDead();
    }

    UniqueFd takeConnection() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mIdle.empty()) {
                UniqueFd fd = std::move(mIdle.back());
                mIdle.pop_back();
                return fd;
            }
        }
        // A new connection must reach the same server process: a successor under the same name
        // is another object, as with binder.
        UniqueFd fd = connectTo(mPath);
        pid_t pid = 0;
        uid_t uid = 0;
        if (!fd.ok() || !peerCredentials(fd.get(), &pid, &uid) || pid != mPeerPid) return {};
        return fd;
    }

    void giveBack(UniqueFd fd) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mIdle.size() < kMaxIdleConnections) mIdle.push_back(std::move(fd));
    }

    int32_t markDead() {
        mAlive.store(false, std::memory_order_release);
        std::lock_guard<std::mutex> lock(mMutex);
        mIdle.clear();
        return kStatusDeadObject;
    }

    const std::string mPath;
    const pid_t mPeerPid;
    std::atomic<bool> mAlive{true};
    std::mutex mMutex;
    std::vector<UniqueFd> mIdle;
};

}  // namespace

std::shared_ptr<Client> Client::connect(const std::string& instance, int32_t* status) {
    auto fail = [status](int32_t code, int error) {
        if (status != nullptr) *status = code;
        errno = error;
        return nullptr;
    };
    RegistryDir dir;
    if (!openRegistryDir(&dir)) {
        const int error = errno;
        return fail(error == EACCES ? kStatusPermissionDenied : kStatusNameNotFound, error);
    }
    const std::string name = socketName(instance);
    std::string path = dir.path + "/" + name;
    UniqueFd fd = connectTo(UnixAddress(dir.fd.get(), name));
    if (!fd.ok()) {
        const int error = errno;
        if (error != EACCES && error != EPERM) return fail(kStatusNameNotFound, error);
        reportOnce("cannot connect to '" + instance + "' at " + path + ": permission denied");
        return fail(kStatusPermissionDenied, EACCES);
    }
    pid_t pid = 0;
    uid_t uid = 0;
    if (!peerCredentials(fd.get(), &pid, &uid)) return fail(kStatusNameNotFound, errno);
    // Only the registry's owner or root can bind in it; a server of anyone else got its socket
    // there some other way and is not the service it claims to be.
    if (uid != dir.owner && uid != 0) {
        reportOnce("refusing the server of '" + instance + "': it runs as uid " +
                   std::to_string(uid) + ", but the registry " + dir.path + " belongs to uid " +
                   std::to_string(dir.owner));
        return fail(kStatusPermissionDenied, EPERM);
    }
    if (status != nullptr) *status = kStatusOk;
    return std::make_shared<SocketClient>(std::move(path), std::move(fd), pid);
}

}  // namespace hostipc
