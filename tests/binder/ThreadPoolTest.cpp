// The thread pool as the platform sizes it: startThreadPool adds one looper thread that the
// maximum does not count, and the maximum (15 unless set) bounds the threads added besides it and
// the threads that join.
#include <android/binder_process.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

#include "ForkedChild.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace {

int threadCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

struct PoolCase {
    const char* what;
    std::optional<uint32_t> maxThreads;  // nullopt: the platform's default
    bool start;                          // ABinderProcess_startThreadPool
    bool join;                           // a second thread calls ABinderProcess_joinThreadPool
    int threads;                         // the process's threads once the pool runs
};

void PrintTo(const PoolCase& c, std::ostream* os) {
    *os << c.what;
}

class ThreadPoolTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(ThreadPoolTest, ProcessRunsThePlatformsNumberOfThreads) {
    const PoolCase& c = GetParam();
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    // In a child, since the pool is process-wide and never stops. It exits with its thread count
    // once that has stayed put, or 0 when it did not reach the expected one in time.
    const auto status = testsupport::runForked([&c] {
        if (c.maxThreads) ABinderProcess_setThreadPoolMaxThreadCount(*c.maxThreads);
        if (c.start) ABinderProcess_startThreadPool();
        if (c.join) std::thread([] { ABinderProcess_joinThreadPool(); }).detach();
        testsupport::waitUntil([&c] { return threadCount() >= c.threads; }, std::chrono::seconds(5));
        return threadCount();
    });
    ASSERT_TRUE(status && status->exited) << c.what;
    EXPECT_EQ(status->code, c.threads) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
        Pools, ThreadPoolTest,
        ::testing::Values(
                // The caller, the joining thread: nothing else, as displayoutputd requires.
                PoolCase{"max 0, joined", 0u, false, true, 2},
                // startThreadPool still adds its looper with a maximum of 0.
                PoolCase{"max 0, started", 0u, true, false, 2},
                PoolCase{"max 0, started and joined", 0u, true, true, 3},
                PoolCase{"max 2, started", 2u, true, false, 4},
                // No maximum set: the platform's 15 besides the caller and the joining thread.
                PoolCase{"default maximum, joined", std::nullopt, false, true, 17}),
        [](const ::testing::TestParamInfo<PoolCase>& info) {
            std::string name = info.param.what;
            for (char& ch : name) {
                if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
            }
            return name;
        });

}  // namespace
