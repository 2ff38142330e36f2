// What the panel snapshot costs. Three composer-hosts on a registry of their own, one drawing its
// panel (--snapshot) and two not: a HIDL setter on the drawing one against the same setter on a
// plain one, called alternately, the same between the two plain ones for the noise, and the time
// from a setter call on the drawing one until its new snapshot has been renamed into place.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Children.h"
#include "Latency.h"
#include "Paired.h"
#include "ScopedEnv.h"
#include "SystemPaths.h"
#include "TempDir.h"

namespace bench {
namespace {

using ::android::sp;
using ::vendor::display::config::V1_0::IDisplayConfig;

constexpr int kColorTemperatureCommand = 3;
constexpr const char* kSnapshotName = "panel.png";

class SnapshotHosts {
  public:
    static SnapshotHosts* get() {
        static SnapshotHosts hosts;
        return hosts.mDrawing != nullptr && hosts.mPlain != nullptr && hosts.mOther != nullptr
                       ? &hosts
                       : nullptr;
    }

    const sp<IDisplayConfig>& drawing() const { return mDrawing; }
    const sp<IDisplayConfig>& plain() const { return mPlain; }
    const sp<IDisplayConfig>& other() const { return mOther; }
    const std::string& directory() const { return mDir.path(); }

    // A colour-temperature command different from the last one, so every call changes the panel.
    int nextCommand() {
        mCommand = mCommand % 200 + 1;
        return mCommand;
    }

  private:
    SnapshotHosts() {
        if (mDir.path().empty()) return;
        // The clients keep their connections, so the registry only needs to be ours meanwhile.
        testsupport::ScopedEnv services("HOST_SERVICE_DIR", mDir.path());
        testsupport::ScopedEnv wait("HOST_HIDL_WAIT_MS", std::string("10000"));
        const std::string snapshot = mDir.path() + "/" + kSnapshotName;
        mDrawingProcess =
                spawn({kComposerHostPath, "--instance", "drawing", "--snapshot", snapshot});
        mPlainProcess = spawn({kComposerHostPath, "--instance", "plain"});
        mOtherProcess = spawn({kComposerHostPath, "--instance", "other"});
        if (!mDrawingProcess || !mPlainProcess || !mOtherProcess) return;
        mDrawing = IDisplayConfig::getService("drawing");
        mPlain = IDisplayConfig::getService("plain");
        mOther = IDisplayConfig::getService("other");
    }

    testsupport::TempDir mDir;
    std::unique_ptr<testsupport::ChildProcess> mDrawingProcess;
    std::unique_ptr<testsupport::ChildProcess> mPlainProcess;
    std::unique_ptr<testsupport::ChildProcess> mOtherProcess;
    sp<IDisplayConfig> mDrawing;
    sp<IDisplayConfig> mPlain;
    sp<IDisplayConfig> mOther;
    int mCommand = 0;
};

bool setColorTemperature(const sp<IDisplayConfig>& config, int command) {
    auto result = config->setDisplayArgs(0, kColorTemperatureCommand, 8, command);
    return result.isOk() && static_cast<int32_t>(result) == 0;
}

// Waits up to timeout for the snapshot to be renamed into place; false if it was not.
bool waitForSnapshot(int inotify, std::chrono::milliseconds timeout = std::chrono::seconds(1)) {
    alignas(inotify_event) char buffer[4096];
    const auto deadline = Latency::Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Latency::Clock::now());
        if (left.count() < 0) return false;
        pollfd fd = {inotify, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(inotify, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && std::strcmp(event->name, kSnapshotName) == 0) return true;
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// The setter on the plain host against the same setter on `measured`, called alternately.
void runSetterPair(benchmark::State& state,
                   const sp<IDisplayConfig>& (SnapshotHosts::*measured)() const) {
    SnapshotHosts* hosts = SnapshotHosts::get();
    if (hosts == nullptr) {
        state.SkipWithError("the composer-hosts did not start");
        return;
    }
    runPaired(
            state, [&] { return setColorTemperature(hosts->plain(), hosts->nextCommand()); },
            [&] { return setColorTemperature((hosts->*measured)(), hosts->nextCommand()); });
}

void BM_Snapshot_HidlSetterWhileDrawing(benchmark::State& state) {
    runSetterPair(state, &SnapshotHosts::drawing);
}
BENCHMARK(BM_Snapshot_HidlSetterWhileDrawing)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same pairing between two hosts that both do not draw: how far apart two identical hosts
// measure on this machine, the noise the row above is to be read against. On a shared virtual
// machine a host process can keep answering at about 20 us or at about 60-80 us for a whole run,
// whether it draws or not.
void BM_Snapshot_HidlSetterNeitherDrawing(benchmark::State& state) {
    runSetterPair(state, &SnapshotHosts::other);
}
BENCHMARK(BM_Snapshot_HidlSetterNeitherDrawing)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Snapshot_SetterToFile(benchmark::State& state) {
    SnapshotHosts* hosts = SnapshotHosts::get();
    if (hosts == nullptr) {
        state.SkipWithError("the composer-hosts did not start");
        return;
    }
    const int inotify = inotify_init1(IN_CLOEXEC);
    if (inotify < 0 || inotify_add_watch(inotify, hosts->directory().c_str(), IN_MOVED_TO) < 0) {
        state.SkipWithError("inotify is not available");
        if (inotify >= 0) close(inotify);
        return;
    }
    // Let renders of earlier rows finish: one change of our own, then quiet for 100 ms.
    setColorTemperature(hosts->drawing(), hosts->nextCommand());
    while (waitForSnapshot(inotify, std::chrono::milliseconds(100))) {
    }
    Latency latency;
    for (auto _ : state) {
        const bool ok = timed(latency, [&] {
            return setColorTemperature(hosts->drawing(), hosts->nextCommand()) &&
                   waitForSnapshot(inotify);
        });
        if (!ok) {
            state.SkipWithError("no new snapshot within a second");
            break;
        }
    }
    close(inotify);
    latency.report(state);
}
BENCHMARK(BM_Snapshot_SetterToFile)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench
