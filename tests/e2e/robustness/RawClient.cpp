/*
 * Builds raw requests and an unwrapped socket connection, so that a test can talk to the service
 * without a binder proxy. The caller sends the messages over the descriptor itself and owns that
 * descriptor through UniqueFd.
 */
#include "RawClient.h"

#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android/binder_parcel.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "binder_host/ParcelMessage.h"
#include "hostipc/Registry.h"

namespace robustness {

using aidl::vendor::display::output::IDisplayOutputManager;
using hostipc::UniqueFd;

namespace {
constexpr uint32_t kGetCurDataspaceMode = 9;
}  // namespace

UniqueFd rawConnect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path =
            hostipc::socketPath(std::string(IDisplayOutputManager::descriptor) + "/default");
    // The copy below includes the terminating NUL, so a path exactly as long as sun_path is
    // refused: with Linux's 108 bytes, 107 characters fit and 108 do not.
    if (path.size() >= sizeof(address.sun_path)) return UniqueFd();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The socket is non-blocking, so a connect that meets a full backlog fails at once instead of
    // waiting, and the caller gets an invalid fd.
    if (!fd.ok() ||
        ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        return UniqueFd();
    }
    return fd;
}

hostipc::Message wellFormedRequest() {
    ndk::ScopedAParcel parcel(AParcel_create());
    const char* descriptor = IDisplayOutputManager::descriptor;
    AParcel_writeString(parcel.get(), descriptor, static_cast<int32_t>(std::strlen(descriptor)));
    AParcel_writeInt32(parcel.get(), 0);
    return binder_host::takeRequest(parcel.get(), kGetCurDataspaceMode);
}

hostipc::Message pingRequest() {
    // Binder's PING_TRANSACTION, '_PNG'.
    constexpr uint32_t kPingTransaction = ('_' << 24) | ('P' << 16) | ('N' << 8) | 'G';
    hostipc::Message request;
    request.code = kPingTransaction;
    return request;
}

}  // namespace robustness
