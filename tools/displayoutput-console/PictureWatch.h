#pragma once

#include <android-base/unique_fd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace console {

// Tells the waiting requests as soon as composer-host puts a new picture at the snapshot's path
// (it renames a whole file into place), from inotify on the picture's directory. Where inotify
// cannot watch, waiters still wake every kFallback to look for themselves.
class PictureWatch {
  public:
    static constexpr std::chrono::milliseconds kFallback{250};

    explicit PictureWatch(const std::string& path);
    ~PictureWatch();

    // A count that changes with every event at the path; read it before looking at the file.
    uint64_t events();
    // Returns once the count is no longer seen, at until, after kFallback, or at close().
    void waitPast(uint64_t seen, std::chrono::steady_clock::time_point until);
    // Wakes every waiter for good.
    void close();

  private:
    void watch();

    std::string mName;
    android::base::unique_fd mInotify;
    android::base::unique_fd mWake;
    std::mutex mMutex;
    std::condition_variable mChanged;
    uint64_t mEvents = 0;
    bool mClosed = false;
    std::thread mThread;
};

}  // namespace console
