#include "RemoteBinders.h"

#include <sys/types.h>

#include <map>
#include <mutex>

#include "Binder.h"
#include "hostipc/Registry.h"

namespace {

struct Known {
    std::weak_ptr<WeakState> weak;
    pid_t server = 0;
};

// Keyed by socket path, so that the same name in another registry is another object.
struct KnownBinders {
    std::mutex mutex;
    std::map<std::string, Known> byPath;
};

KnownBinders& knownBinders() {
    // Never destroyed, as the process's other binder state.
    static KnownBinders* known = new KnownBinders();
    return *known;
}

}  // namespace

AIBinder* remoteBinderFor(const std::string& instance, std::shared_ptr<hostipc::Client> client) {
    const std::string path = hostipc::socketPath(instance);
    const pid_t server = client->peerPid();
    KnownBinders& known = knownBinders();
    std::lock_guard<std::mutex> lock(known.mutex);
    auto it = known.byPath.find(path);
    if (it != known.byPath.end() && it->second.server == server) {
        if (std::shared_ptr<WeakState> weak = it->second.weak.lock()) {
            AIBinder* binder = promoteWeak(*weak);
            // One that found its connection gone stays dead; the live server gets a new one.
            if (binder != nullptr && static_cast<RemoteBinder*>(binder)->client->isAlive()) {
                return binder;
            }
            AIBinder_decStrong(binder);
        }
    }
    auto binder = std::make_unique<RemoteBinder>(std::move(client));
    known.byPath[path] = Known{binder->weak, server};
    return binder.release();
}
