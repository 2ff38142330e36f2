// The displayoutputd process as a whole: it serves on its main thread only, one call after the
// other; it looks its HAL up once; and a registration that fails for any reason ends it.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hostipc/Registry.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "MockDisplayConfig.h"
#include "RunningSystem.h"
#include "WaitUntil.h"

namespace {

using ::servicetest::ForwardingDisplayConfig;
using ::servicetest::MockDisplayConfig;
using ::servicetest::hal::DisplayPortType;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Return;
using ::testsupport::RunningSystem;
using ::testsupport::waitUntil;

constexpr auto kTimeout = std::chrono::seconds(20);
constexpr char kRegistrationCheck[] = " F displayoutputd: Check failed: status == STATUS_OK ";

// The ids of the threads a process runs now.
std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (dir == nullptr) return threads;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') threads.push_back(std::atoi(entry->d_name));
    }
    closedir(dir);
    std::sort(threads.begin(), threads.end());
    return threads;
}

// The HAL as this process serves it to displayoutputd. Every lookup of a remote HAL asks it for
// its interface chain once, so that count is the number of lookups.
class CountingDisplayConfig : public ForwardingDisplayConfig {
  public:
    ::android::hardware::Return<void> interfaceChain(interfaceChain_cb cb) override {
        ++mLookups;
        return ForwardingDisplayConfig::interfaceChain(cb);
    }
    int lookups() const { return mLookups; }

  private:
    std::atomic<int> mLookups{0};
};

// Holds a HAL call until the test opens it; every wait is bounded.
class Gate {
  public:
    void enterAndWait() {
        std::unique_lock<std::mutex> lock(mMutex);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait_for(lock, kTimeout, [this] { return mOpen; });
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, kTimeout, [this] { return mEntered; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mOpen = false;
};

// What the HAL saw, in order, from any of its serving threads.
class Events {
  public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
    }
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }
    bool has(const std::string& event) const {
        const auto events = all();
        return std::find(events.begin(), events.end(), event) != events.end();
    }

  private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEvents;
};

class DisplayOutputProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(mSystem.ok());
        // Two serving threads here, so that the HAL itself never serializes displayoutputd.
        ::android::hardware::configureRpcThreadpool(2, false);
        ON_CALL(*mMock, getDisplayPortType(_))
                .WillByDefault(Return(DisplayPortType::DISPLAY_PORT_HDMI));
    }

    void TearDown() override {
        // A daemon still running gets plain answers from here on.
        if (mHal != nullptr) mHal->detach();
    }

    void registerHal() {
        mHal = new CountingDisplayConfig();
        mHal->attach(mMock);
        ASSERT_EQ(mHal->registerAsService("default"), ::android::OK);
    }

    std::shared_ptr<::testing::NiceMock<MockDisplayConfig>> mMock =
            std::make_shared<::testing::NiceMock<MockDisplayConfig>>();
    ::android::sp<CountingDisplayConfig> mHal;
    // Last, so that the daemons it started end before the HAL they call goes.
    RunningSystem mSystem;
};

TEST_F(DisplayOutputProcessTest, TwoClientsAreServedOneAfterTheOtherOnTheMainThreadOnly) {
    registerHal();
    Gate gate;
    Events events;
    // The first client's call stays inside the HAL until the gate opens.
    ON_CALL(*mMock, setDisplayArgs(0, 2, 0, 7)).WillByDefault([&](int32_t, int32_t, int32_t, int32_t) {
        events.add("first enters");
        gate.enterAndWait();
        events.add("first leaves");
        return 0;
    });
    ON_CALL(*mMock, getDisplayPortType(0)).WillByDefault([&](int32_t) {
        events.add("second enters");
        return DisplayPortType::DISPLAY_PORT_HDMI;
    });
    ASSERT_TRUE(mSystem.startService()) << mSystem.diagnostics();
    const pid_t pid = mSystem.service()->pid();
    EXPECT_THAT(threadsOf(pid), ElementsAre(pid)) << "after start";
    auto first = mSystem.client();
    auto second = mSystem.connect();
    ASSERT_NE(second, nullptr);

    int32_t firstResult = -1;
    std::thread firstCaller(
            [&] { EXPECT_TRUE(first->setSmartBacklight(0, 7, &firstResult).isOk()); });
    ASSERT_TRUE(gate.waitEntered());
    std::atomic<bool> secondAnswered{false};
    int32_t type = -1;
    std::thread secondCaller([&] {
        EXPECT_TRUE(second->getDisplayOutputType(0, &type).isOk());
        secondAnswered = true;
    });

    // While the first call is served, the main thread is the process's only thread and nothing
    // else takes the second call. Given a moment, another serving thread would have taken it.
    EXPECT_THAT(threadsOf(pid), ElementsAre(pid)) << "while serving a call";
    EXPECT_FALSE(waitUntil([&] { return events.has("second enters") || secondAnswered; },
                           std::chrono::milliseconds(250)))
            << "the second call was served while the first one was still under way";
    EXPECT_THAT(threadsOf(pid), ElementsAre(pid)) << "with a second call waiting";

    gate.open();
    firstCaller.join();
    secondCaller.join();
    EXPECT_EQ(firstResult, 0);
    EXPECT_EQ(type, static_cast<int32_t>(DisplayPortType::DISPLAY_PORT_HDMI));
    EXPECT_THAT(events.all(), ElementsAre("first enters", "first leaves", "second enters"));
    EXPECT_THAT(threadsOf(pid), ElementsAre(pid)) << "after both calls";
}

TEST_F(DisplayOutputProcessTest, LooksItsHalUpOnceWaitingForItToAppear) {
    // The lookup waits as long as the runtime lets it; the HAL appears during that wait.
    auto daemon = mSystem.spawnService({"HOST_HIDL_WAIT_MS=20000"});
    // The version line is the last one before the lookup.
    ASSERT_TRUE(waitUntil(
            [&] {
                return daemon->stderrText().find("current version V2.2.0") != std::string::npos ||
                       !daemon->running();
            },
            kTimeout));
    registerHal();

    auto client = mSystem.connect();
    ASSERT_NE(client, nullptr) << daemon->stderrText();
    int32_t type = -1;
    ASSERT_TRUE(client->getDisplayOutputType(0, &type).isOk());
    EXPECT_EQ(type, static_cast<int32_t>(DisplayPortType::DISPLAY_PORT_HDMI));
    EXPECT_EQ(mHal->lookups(), 1);
    EXPECT_THAT(daemon->stderrText(), Not(HasSubstr("failed to get hwcomposer service")));
}

TEST_F(DisplayOutputProcessTest, StartedWithoutHalItNeverLooksAgain) {
    ASSERT_TRUE(mSystem.startService()) << mSystem.diagnostics();
    EXPECT_THAT(mSystem.service()->stderrText(),
                HasSubstr(" E displayoutputd: failed to get hwcomposer service"));
    registerHal();

    auto client = mSystem.client();
    int32_t type = -1;
    ASSERT_TRUE(client->getDisplayOutputType(0, &type).isOk());
    EXPECT_EQ(type, 0);
    int32_t result = 0;
    ASSERT_TRUE(client->setSmartBacklight(0, 7, &result).isOk());
    EXPECT_EQ(result, -1);
    EXPECT_EQ(mHal->lookups(), 0);
}

// A registry that cannot take the service's name, for a reason other than its being taken.
struct RegistryCase {
    const char* name;
    // Prepares the registry and returns the HOST_SERVICE_DIR to give the service.
    std::string (*make)(const ::testsupport::ScopedHostDirs& dirs);
    friend void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }
};

std::string registryThatIsAFile(const ::testsupport::ScopedHostDirs& dirs) {
    const std::string path = dirs.root() + "/registry-file";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return path;
}

std::string nameHeldByADirectory(const ::testsupport::ScopedHostDirs& dirs) {
    // Nobody answers there, yet it cannot be replaced by a socket.
    ::mkdir(hostipc::socketPath(RunningSystem::serviceInstance()).c_str(), 0700);
    return dirs.serviceDir();
}

class RegistrationFailureTest : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistrationFailureTest, EndsTheProcessOnTheCheck) {
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const std::string registry = GetParam().make(system.dirs());

    auto daemon = system.spawnService({"HOST_SERVICE_DIR=" + registry});
    const auto status = daemon->waitForExit(kTimeout);
    ASSERT_TRUE(status.has_value()) << "displayoutputd kept running unregistered";
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGABRT);
    EXPECT_THAT(daemon->stderrText(), HasSubstr(kRegistrationCheck));
}

INSTANTIATE_TEST_SUITE_P(Registries, RegistrationFailureTest,
                         ::testing::Values(RegistryCase{"IsAFile", registryThatIsAFile},
                                           RegistryCase{"NameHeldByADirectory",
                                                        nameHeldByADirectory}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
