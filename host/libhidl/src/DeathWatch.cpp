/*
 * Turns the exit of a process into serviceDied calls by polling a pidfd on a thread of its own.
 * The object and that thread share one State, whose lock guards the links and the dead flag. When
 * the pidfd fires, the thread marks the state dead, takes the links and calls the recipients. The
 * destructor ends the poll early through an eventfd.
 */
#include "DeathWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace android::hardware::details {

namespace {

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

std::unique_ptr<DeathWatch> DeathWatch::create(pid_t pid) {
    if (pid <= 0) return nullptr;
    hostipc::UniqueFd pidFd(openPidFd(pid));
    hostipc::UniqueFd wakeFd(eventfd(0, EFD_CLOEXEC));
    if (!pidFd.ok() || !wakeFd.ok()) return nullptr;
    return std::make_unique<DeathWatch>(std::move(pidFd), std::move(wakeFd));
}

DeathWatch::DeathWatch(hostipc::UniqueFd pidFd, hostipc::UniqueFd wakeFd)
    : mState(std::make_shared<State>()) {
    mState->pidFd = std::move(pidFd);
    mState->wakeFd = std::move(wakeFd);
    // The thread gets its own shared_ptr to the state, so the descriptors and links outlive this
    // object if the destructor detaches the thread. Both descriptors must be in place before it
    // starts.
    mThread = std::thread(&DeathWatch::watch, mState);
}

DeathWatch::~DeathWatch() {
    const uint64_t one = 1;
    if (write(mState->wakeFd.get(), &one, sizeof(one)) < 0) {
        // Only a full counter fails here, and then the thread is already woken.
    }
    // A recipient may drop the last reference to the proxy from inside serviceDied, which runs
    // on the watching thread: it cannot join itself, and it exits right after the callbacks.
    if (mThread.get_id() == std::this_thread::get_id()) {
        mThread.detach();
    } else {
        mThread.join();
    }
}

bool DeathWatch::link(const sp<hidl_death_recipient>& recipient, uint64_t cookie,
                      const wp<hidl::base::V1_0::IBase>& who) {
    std::lock_guard<std::mutex> guard(mState->lock);
    if (mState->dead) return false;
    mState->links.push_back(Link{recipient, cookie, who});
    return true;
}

bool DeathWatch::unlink(const sp<hidl_death_recipient>& recipient) {
    std::lock_guard<std::mutex> guard(mState->lock);
    // Removes the first match only and ignores the cookie, so a recipient linked twice needs two
    // calls.
    for (auto it = mState->links.begin(); it != mState->links.end(); ++it) {
        if (it->recipient == recipient) {
            mState->links.erase(it);
            return true;
        }
    }
    return false;
}

void DeathWatch::watch(const std::shared_ptr<State>& state) {
    pollfd fds[2] = {{state->pidFd.get(), POLLIN, 0}, {state->wakeFd.get(), POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The wake descriptor is checked first: when both are ready, the owner is going away and
        // nobody is told.
        if (ready < 0 || fds[1].revents != 0) return;
        if (fds[0].revents != 0) break;
    }
    std::vector<Link> links;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // Set together with the swap under one lock, so link() cannot add an entry that nobody
        // would read. The callbacks then run unlocked, which lets a recipient call link() or
        // unlink().
        state->dead = true;
        links.swap(state->links);
    }
    for (const Link& link : links) {
        sp<hidl_death_recipient> recipient = link.recipient.promote();
        if (recipient != nullptr) recipient->serviceDied(link.cookie, link.who);
    }
}

}  // namespace android::hardware::details
