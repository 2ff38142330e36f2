#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "RobustnessPaths.h"
#include "RunningSystem.h"
#include "WaitUntil.h"
#include "hostipc/Wire.h"

namespace robustness {
namespace {

using hostipc::UniqueFd;
using testsupport::RunningSystem;

constexpr uint32_t kGetCurDataspaceMode = 9;
// Whether the service answers now, not after a wait: the misbehaving clients must not delay it.
constexpr std::chrono::milliseconds kNow{0};

bool holdsSocket(pid_t pid) {
    std::error_code error;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.native().rfind("socket:", 0) == 0) return true;
    }
    return false;
}

// Frames that are not messages: random bytes, a header that lies about its size, a bad magic.
void sendGarbage(int fd, std::mt19937& random) {
    std::vector<uint8_t> bytes(random() % 200);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    hostipc::wire::Header header{};
    header.magic = hostipc::wire::kMagic;
    header.code = kGetCurDataspaceMode;
    header.dataSize = 4096;  // but none follows
    ::send(fd, &header, sizeof(header), MSG_DONTWAIT | MSG_NOSIGNAL);
    header.magic = ~hostipc::wire::kMagic;
    header.dataSize = 0;
    ::send(fd, &header, sizeof(header), MSG_DONTWAIT | MSG_NOSIGNAL);
}

TEST(MisbehavingClientTest, WellBehavedCallsAreAnsweredWhileOthersMisbehave) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    ASSERT_TRUE(system.startComposer());
    ASSERT_TRUE(system.startService());

    std::atomic<bool> stop{false};
    std::vector<UniqueFd> silent;
    for (int i = 0; i < 8; ++i) silent.push_back(rawConnect());

    std::vector<std::thread> misbehaving;
    misbehaving.emplace_back([&] {
        std::mt19937 random(7);
        while (!stop) {
            UniqueFd fd = rawConnect();
            if (fd.ok()) sendGarbage(fd.get(), random);
        }
    });
    misbehaving.emplace_back([&] {
        // Requests sent as fast as the socket takes them, replies never read.
        std::vector<UniqueFd> flooders;
        for (int i = 0; i < 4; ++i) flooders.push_back(rawConnect());
        const hostipc::Message request = wellFormedRequest();
        while (!stop) {
            for (auto& fd : flooders) {
                if (fd.ok()) hostipc::wire::send(fd.get(), request, 0);
            }
        }
    });
    misbehaving.emplace_back([&] {
        // Clients killed in the middle of their calls, so they hang up mid-transaction.
        for (int i = 0; i < 5 && !stop; ++i) {
            testsupport::ChildProcess client(kLoadClientPath, {"0", "10000"});
            // Once it holds a connection it is always inside a call.
            testsupport::waitUntil([&] { return !client.running() || holdsSocket(client.pid()); });
            client.kill(SIGKILL);
        }
    });

    std::atomic<int> answered{0};
    std::atomic<bool> failed{false};
    std::thread wellBehaved([&] {
        auto service = system.connect(kNow);
        for (int i = 0; i < 300 && service != nullptr; ++i) {
            int32_t format = -1;
            if (!service->getDisplayOutputPixelFormat(0, &format).isOk() || format != 0) {
                failed = true;
                return;
            }
            ++answered;
        }
    });
    // The bound: every call of the well-behaved client answered in time, whatever the others do.
    EXPECT_TRUE(testsupport::waitUntil([&] { return answered == 300 || failed; },
                                       std::chrono::seconds(30)));
    stop = true;
    wellBehaved.join();
    for (auto& t : misbehaving) t.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(answered, 300);
    EXPECT_TRUE(system.service()->running());
    EXPECT_TRUE(system.composer()->running());
    EXPECT_NE(system.connect(kNow), nullptr);
}

}  // namespace
}  // namespace robustness
