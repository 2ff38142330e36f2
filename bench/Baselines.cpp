#include "Baselines.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchConfig.h"

namespace bench {
namespace {

[[noreturn]] void echoLoop(int fd) {
    std::vector<uint8_t> in(kFloorRequestBytes + 1024);
    std::vector<uint8_t> out(kFloorReplyBytes, 0x5a);
    for (;;) {
        ssize_t n = recv(fd, in.data(), in.size(), 0);
        if (n <= 0) _exit(0);
        if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) _exit(0);
    }
}

}  // namespace

SeqpacketEcho::SeqpacketEcho()
    : mRequest(kFloorRequestBytes, 0xa5), mReply(kFloorReplyBytes + 1024) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
    mChild = fork();
    if (mChild == 0) {
        close(sv[0]);
        echoLoop(sv[1]);
    }
    close(sv[1]);
    if (mChild < 0) {
        close(sv[0]);
        return;
    }
    mFd = sv[0];
}

SeqpacketEcho::~SeqpacketEcho() {
    if (mFd >= 0) close(mFd);
    if (mChild > 0) waitpid(mChild, nullptr, 0);
}

bool SeqpacketEcho::roundTrip() {
    return send(mFd, mRequest.data(), mRequest.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(mRequest.size()) &&
           recv(mFd, mReply.data(), mReply.size(), 0) == static_cast<ssize_t>(kFloorReplyBytes);
}

DurableWrite::DurableWrite()
    : mPath(mDir.path() + "/" + kSetterPropertyKey),
      mTemp(mDir.path() + "/." + kSetterPropertyKey + ".tmp") {
    if (!mDir.path().empty())
        mDirFd = open(mDir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

DurableWrite::~DurableWrite() {
    if (mDirFd >= 0) close(mDirFd);
}

bool DurableWrite::write() {
    const std::string value = kSetterPropertyValue;
    int fd = open(mTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size()) &&
              fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok && rename(mTemp.c_str(), mPath.c_str()) == 0 && fsync(mDirFd) == 0;
}

bool execTrivialProgram() {
    return exitedCleanly(spawn({kTrivialProgramPath}).get());
}

}  // namespace bench
