#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>
#include <hostipc/UniqueFd.h>
#include <sys/types.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace android::hardware::details {

// Watches one serving process through a pidfd and tells the linked recipients once it exits.
// The recipients are held weakly, as HIDL does: one the client dropped is not told.
class DeathWatch {
  public:
    // Null when the process cannot be watched (no pidfd support, or no such process).
    static std::unique_ptr<DeathWatch> create(pid_t pid);
    DeathWatch(hostipc::UniqueFd pidFd, hostipc::UniqueFd wakeFd);
    ~DeathWatch();
    DeathWatch(const DeathWatch&) = delete;
    DeathWatch& operator=(const DeathWatch&) = delete;

    // False once the process is known to be dead.
    bool link(const sp<hidl_death_recipient>& recipient, uint64_t cookie,
              const wp<hidl::base::V1_0::IBase>& who);
    // False when recipient was not linked.
    bool unlink(const sp<hidl_death_recipient>& recipient);

  private:
    struct Link {
        wp<hidl_death_recipient> recipient;
        uint64_t cookie;
        wp<hidl::base::V1_0::IBase> who;
    };
    struct State {
        std::mutex lock;
        std::vector<Link> links;
        bool dead = false;
        hostipc::UniqueFd pidFd;
        hostipc::UniqueFd wakeFd;
    };

    static void watch(const std::shared_ptr<State>& state);

    std::shared_ptr<State> mState;
    std::thread mThread;
};

}  // namespace android::hardware::details
