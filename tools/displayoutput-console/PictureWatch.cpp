/*
 * A background thread sleeps in poll on two descriptors, inotify for the directory and an eventfd
 * for shutdown, and turns events about one file name into steps of a counter. A waiter takes the
 * count from events(), looks at the file, then passes that count to waitPast(), so a change
 * between the two calls ends the wait at once. The mutex guards the counter and the closed flag.
 * close() sets the flag, wakes the waiters and ends the thread, which the destructor then joins.
 */
#include "PictureWatch.h"

#include <android-base/logging.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace console {

PictureWatch::PictureWatch(const std::string& path) : mWake(eventfd(0, EFD_CLOEXEC)) {
    if (path.empty()) return;
    const size_t slash = path.rfind('/');
    // The added one keeps the root: "/a.png" gives "/", while "out/a.png" gives "out".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0));
    mName = slash == std::string::npos ? path : path.substr(slash + 1);
    mInotify.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The watch is on the directory because a rename puts another inode at the name, which a watch
    // on the old file would not follow.
    if (mInotify.get() < 0 || mWake.get() < 0 ||
        inotify_add_watch(mInotify.get(), dir.c_str(),
                          IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_ONLYDIR) < 0) {
        LOG(WARNING) << "Cannot watch " << dir << " for new pictures (" << std::strerror(errno)
                     << "); looking every " << kFallback.count() << " ms instead";
        // With no thread started, waitPast() returns by its timeout or by close().
        mInotify.reset();
        return;
    }
    mThread = std::thread([this] { watch(); });
}

PictureWatch::~PictureWatch() {
    close();
    if (mThread.joinable()) mThread.join();
}

uint64_t PictureWatch::events() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEvents;
}

void PictureWatch::waitPast(uint64_t seen, std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + kFallback),
                        [&] { return mClosed || mEvents != seen; });
}

void PictureWatch::close() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mClosed = true;
    }
    mChanged.notify_all();
    const uint64_t one = 1;
    // Nothing reads the eventfd, so it stays readable and the thread sees it even if it was not in
    // poll yet.
    if (mWake.get() >= 0) (void)!::write(mWake.get(), &one, sizeof one);
}

void PictureWatch::watch() {
    // Events are read in place through a cast pointer, hence the alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{mInotify.get(), POLLIN, 0}, {mWake.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        bool ours = false;
        // Reads until the non-blocking descriptor is empty, so a burst of events adds one to the
        // count.
        for (;;) {
            const ssize_t n = ::read(mInotify.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An overflow may have dropped ours among the lost ones.
                ours = ours || (event->mask & IN_Q_OVERFLOW) != 0 ||
                       (event->len > 0 && mName == event->name);
                // len includes the padding after the name, so this lands on the next event.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!ours) continue;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mEvents;
        }
        mChanged.notify_all();
    }
}

}  // namespace console
