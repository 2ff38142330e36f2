#include <android-base/properties.h>
#include <android/binder_ibinder.h>
#include <android/binder_parcel.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RawClient.h"
#include "RunningSystem.h"
#include "WaitUntil.h"
#include "hostipc/Message.h"
#include "hostipc/Status.h"
#include "hostipc/Wire.h"

namespace robustness {
namespace {

using aidl::vendor::display::output::IDisplayOutputManager;
using hostipc::UniqueFd;
using testsupport::RunningSystem;

constexpr transaction_code_t kGetCurDataspaceMode = 9;
// What a request holds besides the padding: the interface token and the display argument.
constexpr size_t kRequestOverhead = 4 + 44 + 4;

// getDisplayOutputCurDataspaceMode(0) followed by `padding` bytes the stub does not read.
binder_status_t paddedCall(AIBinder* binder, size_t padding) {
    AParcel* in = nullptr;
    binder_status_t status = AIBinder_prepareTransaction(binder, &in);
    if (status != STATUS_OK) return status;
    AParcel_writeInt32(in, 0);
    // A byte array costs its int32 length; the bytes are padded to 4.
    std::vector<int8_t> bytes(padding - 4);
    AParcel_writeByteArray(in, bytes.data(), static_cast<int32_t>(bytes.size()));
    AParcel* out = nullptr;
    status = AIBinder_transact(binder, kGetCurDataspaceMode, &in, &out, 0);
    AParcel_delete(out);
    return status;
}

class LimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(system.ok());
        ASSERT_TRUE(system.startComposer());
        ASSERT_TRUE(system.startService());
        service = system.client();
        ASSERT_NE(service, nullptr);
    }

    void expectServes() {
        int32_t mode = -1;
        EXPECT_TRUE(service->getDisplayOutputCurDataspaceMode(0, &mode).isOk());
        EXPECT_TRUE(system.service()->running());
    }

    RunningSystem system;
    std::shared_ptr<IDisplayOutputManager> service;
};

TEST_F(LimitsTest, ServiceTakesATransactionJustUnderOneMebibyteAndRefusesOneOver) {
    AIBinder* binder = service->asBinder().get();
    const size_t underLimit = hostipc::kMaxPayloadBytes - kRequestOverhead - 64;
    EXPECT_EQ(paddedCall(binder, underLimit), STATUS_OK);
    EXPECT_EQ(paddedCall(binder, hostipc::kMaxPayloadBytes), STATUS_FAILED_TRANSACTION);
    expectServes();
}

TEST_F(LimitsTest, ServiceRefusesMoreDescriptorsThanOneTransactionCarries) {
    AParcel* in = nullptr;
    ASSERT_EQ(AIBinder_prepareTransaction(service->asBinder().get(), &in), STATUS_OK);
    ndk::ScopedAParcel owned(in);
    AParcel_writeInt32(in, 0);
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    binder_status_t status = STATUS_OK;
    for (size_t i = 0; i <= hostipc::kMaxFds && status == STATUS_OK; ++i) {
        status = AParcel_writeParcelFileDescriptor(in, fd);
    }
    close(fd);
    EXPECT_EQ(status, STATUS_FDS_NOT_ALLOWED);
    expectServes();
}

// The descriptor limit at which a process has exactly `room` descriptors left: new ones take the
// lowest free numbers, and those at or above the limit, open already, stay open.
rlim_t limitLeaving(pid_t pid, int room) {
    std::vector<int> open;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        open.push_back(std::atoi(entry.path().filename().c_str()));
    }
    std::sort(open.begin(), open.end());
    size_t below = 0;  // of them numbered below the limit
    int limit = 0;
    while (limit - static_cast<int>(below) < room) {
        if (below < open.size() && open[below] == limit) ++below;
        ++limit;
    }
    return static_cast<rlim_t>(limit);
}

// The user and system time a process has used, in seconds; negative when unreadable.
double cpuSeconds(pid_t pid) {
    const std::string stat = testsupport::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name may hold anything; the fields after it start with the state, field 3.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15) ticks += std::stol(field);  // utime, stime
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether every connection has something to read: its answer, or the server hanging up.
bool allHeardBack(const std::vector<UniqueFd>& connections) {
    std::vector<pollfd> fds;
    for (const UniqueFd& fd : connections) fds.push_back({fd.get(), POLLIN, 0});
    ::poll(fds.data(), fds.size(), 0);
    return std::all_of(fds.begin(), fds.end(), [](const pollfd& p) { return p.revents != 0; });
}

TEST_F(LimitsTest, AtTheDescriptorLimitNewClientsHearAHangUpAndNothingSpins) {
    constexpr int kRoom = 4;
    // Long enough for a spinning thread to show as most of a CPU in clock ticks.
    constexpr auto kCpuWindow = std::chrono::milliseconds(500);
    const pid_t pid = system.service()->pid();
    rlimit limit{};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = limitLeaving(pid, kRoom);
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &limit, nullptr), 0);

    // More clients than there are descriptors left, each sending its request: the service may
    // hang up on one before it has sent. Pings, answered by the runtime alone: the sanitizers'
    // own checks in the service's code need descriptors of their own, which there are none of.
    const double cpuBefore = cpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    const hostipc::Message request = pingRequest();
    std::vector<UniqueFd> clients;
    size_t hungUp = 0;
    for (int i = 0; i < 4 * kRoom; ++i) {
        UniqueFd fd = rawConnect();
        ASSERT_TRUE(fd.ok());
        const int32_t sent = hostipc::wire::send(fd.get(), request, 0);
        ASSERT_TRUE(sent == hostipc::kStatusOk || sent == hostipc::kStatusDeadObject) << sent;
        if (sent == hostipc::kStatusOk) {
            clients.push_back(std::move(fd));
        } else {
            ++hungUp;
        }
    }
    // Every other one hears back too: its answer, or the service hanging up on it.
    EXPECT_TRUE(testsupport::waitUntil([&] { return allHeardBack(clients); }));
    size_t answered = 0;
    for (const UniqueFd& fd : clients) {
        char byte;
        if (::recv(fd.get(), &byte, 1, MSG_DONTWAIT) > 0) {
            ++answered;
        } else {
            ++hungUp;
        }
    }
    EXPECT_GT(answered, 0u) << system.diagnostics();
    EXPECT_GT(hungUp, 0u);

    // A window to measure over, not a wait for the service.
    std::this_thread::sleep_for(kCpuWindow);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(cpuSeconds(pid) - cpuBefore, elapsed.count() / 4);

    // The client that was connected before is served throughout, and new ones once there is
    // room again.
    ASSERT_TRUE(system.service()->running()) << system.diagnostics();
    EXPECT_EQ(AIBinder_ping(service->asBinder().get()), STATUS_OK);
    clients.clear();
    EXPECT_NE(system.connect(std::chrono::seconds(10)), nullptr);
}

// A property file that the store cannot take as a value, next to good ones.
struct Damage {
    const char* name;
    std::function<void(const std::string& path)> apply;
    // Whether a write can take the key's place again; a directory there is never removed.
    bool replaceable = true;
};

void PrintTo(const Damage& damage, std::ostream* os) {
    *os << damage.name;
}

class DamagedPropertyTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedPropertyTest, RestoreUsesTheDefaultAndLeavesEveryOtherKeyAlone) {
    // The store is damaged and filled before either process starts.
    RunningSystem system;
    ASSERT_TRUE(system.ok());
    const testsupport::ScopedHostDirs& dirs = system.dirs();
    const std::string temperature =
            dirs.propertyDir() + "/persist.vendor.display.color_temperature";
    GetParam().apply(temperature);
    ASSERT_TRUE(android::base::SetProperty("persist.vendor.display.reading_mode", "1"));
    ASSERT_TRUE(android::base::SetProperty("persist.vendor.display.smart_backlight", "7"));
    ASSERT_TRUE(android::base::SetProperty("persist.vendor.display.enhance_bright", "61"));
    // A writer that died before its rename left this; it must never be taken for the value.
    const std::string leftover =
            dirs.propertyDir() + "/.persist.vendor.display.color_temperature.tmp.2147483000.0";
    std::ofstream(leftover) << "99";
    std::map<std::string, std::string> others;
    for (const char* key :
         {"persist.vendor.display.reading_mode", "persist.vendor.display.smart_backlight",
          "persist.vendor.display.enhance_bright"}) {
        others[key] = testsupport::readFile(dirs.propertyDir() + "/" + key);
    }

    ASSERT_TRUE(system.startComposer());
    ASSERT_TRUE(system.startService());
    auto lines = system.traceLines();
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The default 25 with reading mode on gives the command value 102.
    EXPECT_TRUE(has("setDisplayArgs 0 3 8 102"));
    EXPECT_TRUE(has("setDisplayArgs 0 2 0 7"));
    EXPECT_TRUE(has("setEnhanceComponent 0 1 61"));
    auto service = system.client();
    ASSERT_NE(service, nullptr);
    int32_t value = 0;
    ASSERT_TRUE(service->getColorTemperature(0, &value).isOk());
    EXPECT_EQ(value, 25);
    for (const auto& [key, content] : others) {
        EXPECT_EQ(testsupport::readFile(dirs.propertyDir() + "/" + key), content) << key;
    }

    // The next write takes the dead writer's leftover away and, where it can, the damage too.
    int32_t result = -1;
    ASSERT_TRUE(service->setColorTemperature(0, 33, &result).isOk());
    EXPECT_FALSE(std::ifstream(leftover).good());
    EXPECT_EQ(android::base::GetProperty("persist.vendor.display.color_temperature", ""),
              GetParam().replaceable ? "33" : "");
}

INSTANTIATE_TEST_SUITE_P(
        Damages, DamagedPropertyTest,
        ::testing::Values(
                Damage{"InvalidUtf8", [](const std::string& p) { std::ofstream(p) << "\xff\xfe"; }},
                Damage{"OverLong",
                       [](const std::string& p) { std::ofstream(p) << std::string(300, '4'); }},
                Damage{"NotANumber", [](const std::string& p) { std::ofstream(p) << "forty"; }},
                Damage{"EmbeddedNul",
                       [](const std::string& p) { std::ofstream(p) << std::string("4\0", 2); }},
                Damage{"Directory", [](const std::string& p) { mkdir(p.c_str(), 0700); }, false},
                Damage{"DanglingSymlink",
                       [](const std::string& p) { symlink("/nonexistent/x", p.c_str()); }},
                Damage{"Fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }}),
        [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace robustness
