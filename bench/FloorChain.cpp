/*
 * Imitates a call's path with bare processes and sockets. The constructor forks a child in the
 * service's place and, if the shape has HAL exchanges, a second in the HAL's place; call() then
 * sends filler of the request's size and blocks until the reply has come back through them. All
 * sides follow the same CallShape, so each knows the size of the next message. Calls must not
 * overlap, because the children keep step by order alone.
 */
#include "FloorChain.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "BenchConfig.h"

namespace bench {
namespace {

// Room for any message of the transport's inline form.
constexpr size_t kBufferBytes = 64 * 1024 + 64;

// A forked child keeps only the descriptors it uses, so that the chain ends when this process
// closes its end and no child holds on to this process's connections.
void keepOnly(std::vector<int> keep) {
    // The -1 gives the loop a lower bound. With 5 and 7 to keep, it closes 3 to 4, then 6, and the
    // last call closes 8 and up. Descriptors 0 to 2 stay open, and further -1 entries change
    // nothing.
    keep.push_back(-1);
    std::sort(keep.begin(), keep.end());
    for (size_t i = 0; i + 1 < keep.size(); ++i) {
        const int from = std::max(keep[i] + 1, 3);
        if (from < keep[i + 1]) close_range(from, keep[i + 1] - 1, 0);
    }
    close_range(std::max(keep.back() + 1, 3), ~0U, 0);
}

void dieWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after prctl: a parent that died before the signal was armed would never trigger it,
    // but the child then has a different parent.
    if (getppid() != parent) _exit(0);
}

bool sendAll(int fd, const uint8_t* data, size_t size) {
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a fatal SIGPIPE.
    return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool receive(int fd, uint8_t* buffer, size_t expected) {
    // Offers the whole buffer, not just the expected size, so that a longer message shows as a
    // mismatch instead of being cut to fit. The buffer must therefore hold kBufferBytes.
    return recv(fd, buffer, kBufferBytes, 0) == static_cast<ssize_t>(expected);
}

}  // namespace

// Syncs the file before the rename, so that the final name does not point to unwritten data after
// a crash, and the directory after it, so that the rename itself lasts. A failure may leave the
// temp file behind; the next store truncates it.
bool durableStore(int dirFd, const char* temp, const char* path, const char* value) {
    int fd = openat(dirFd, temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const size_t size = strlen(value);
    bool ok = write(fd, value, size) == static_cast<ssize_t>(size) && fsync(fd) == 0;
    // close comes first in the expression so that it also runs after a failed write.
    ok = close(fd) == 0 && ok;
    return ok && renameat(dirFd, temp, dirFd, path) == 0 && fsync(dirFd) == 0;
}

FloorChain::FloorChain(const CallShape& shape, const std::string& storeDir)
    : mShape(shape),
      mStorePath(kSetterPropertyKey),
      mStoreTemp(std::string(".") + kSetterPropertyKey + ".tmp"),
      mOut(kBufferBytes, 0x5a),
      mIn(kBufferBytes) {
    if (shape.durableWrite) {
        // Opened before the fork, because the service child inherits this descriptor.
        mStoreDir.reset(open(storeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!mStoreDir.ok()) return;
    }
    for (const Exchange& e : shape.hal) {
        // Larger messages would be read past the end of the filler or not fit the receiving
        // buffer.
        if (std::max(e.requestBytes, e.replyBytes) > kBufferBytes) return;
    }
    if (std::max(shape.call.requestBytes, shape.call.replyBytes) > kBufferBytes) return;

    const pid_t parent = getpid();
    int client[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, client) != 0) return;
    hostipc::UniqueFd near(client[0]);
    hostipc::UniqueFd far(client[1]);
    hostipc::UniqueFd halNear;
    hostipc::UniqueFd halFar;
    if (!shape.hal.empty()) {
        int hal[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, hal) != 0) return;
        halNear.reset(hal[0]);
        halFar.reset(hal[1]);
    }

    // The service's place: the request, the store, the HAL exchanges in order, the reply.
    const pid_t middle = fork();
    if (middle < 0) return;
    if (middle == 0) {
        dieWithParent(parent);
        keepOnly({far.get(), halNear.get(), mStoreDir.get()});
        uint8_t* in = mIn.data();
        const uint8_t* out = mOut.data();
        // The child never leaves this loop except through _exit, so it does not return into the
        // benchmark's code or run its exit handlers.
        for (;;) {
            if (!receive(far.get(), in, shape.call.requestBytes)) _exit(0);
            if (shape.durableWrite && !durableStore(mStoreDir.get(), mStoreTemp.c_str(),
                                                    mStorePath.c_str(), kSetterPropertyValue)) {
                _exit(1);
            }
            for (const Exchange& e : shape.hal) {
                if (!sendAll(halNear.get(), out, e.requestBytes) ||
                    !receive(halNear.get(), in, e.replyBytes)) {
                    _exit(1);
                }
            }
            if (!sendAll(far.get(), out, shape.call.replyBytes)) _exit(0);
        }
    }
    // Recorded before the second fork, so that the destructor still ends this child if that fork
    // fails.
    mPids.push_back(middle);

    // The HAL's place: each request answered with the reply of its turn.
    if (!shape.hal.empty()) {
        const pid_t last = fork();
        if (last < 0) return;
        if (last == 0) {
            dieWithParent(parent);
            keepOnly({halFar.get()});
            uint8_t* in = mIn.data();
            const uint8_t* out = mOut.data();
            // The turn wraps after the last exchange: with two per call it runs 0, 1, 0, 1, in
            // step with the service child, which goes through the full list for each request.
            for (size_t turn = 0;; turn = (turn + 1) % shape.hal.size()) {
                const Exchange& e = shape.hal[turn];
                if (!receive(halFar.get(), in, e.requestBytes)) _exit(0);
                if (!sendAll(halFar.get(), out, e.replyBytes)) _exit(0);
            }
        }
        mPids.push_back(last);
    }
    // Assigned last, so an early return above leaves mFd without a socket.
    mFd = std::move(near);
}

FloorChain::~FloorChain() {
    for (pid_t pid : mPids) {
        kill(pid, SIGKILL);
        // Waiting after the kill reaps the child, which would otherwise remain as a zombie.
        waitpid(pid, nullptr, 0);
    }
}

bool FloorChain::call() {
    return sendAll(mFd.get(), mOut.data(), mShape.call.requestBytes) &&
           receive(mFd.get(), mIn.data(), mShape.call.replyBytes);
}

}  // namespace bench
