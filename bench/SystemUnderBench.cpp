#include "SystemUnderBench.h"

#include <android/binder_manager.h>
#include <sys/stat.h>

#include <cstdlib>

#include "CallRows.h"
#include "SystemPaths.h"
#include "WaitUntil.h"

namespace bench {

using aidl::vendor::display::output::IDisplayOutputManager;

namespace {

const std::string kInstance = std::string(IDisplayOutputManager::descriptor) + "/default";

// composer-host logs every backend call at DEBUG. The floors write no log, so the measured run
// quiets that line, as any run can; the table says so.
std::unique_ptr<testsupport::ChildProcess> spawnComposer() {
    return spawn({kComposerHostPath, "--log-level", "info"});
}

}  // namespace

SystemUnderBench* SystemUnderBench::get() {
    static SystemUnderBench* system = [] {
        static SystemUnderBench instance;
        return instance.start() ? &instance : nullptr;
    }();
    return system;
}

SystemUnderBench::~SystemUnderBench() {
    mService.reset();
    mBinder.set(nullptr);
}

ndk::SpAIBinder SystemUnderBench::connect() {
    // fromBinder associates the interface's class, which a raw transaction needs.
    auto service = IDisplayOutputManager::fromBinder(
            ndk::SpAIBinder(AServiceManager_checkService(kInstance.c_str())));
    if (service == nullptr) return ndk::SpAIBinder();
    ndk::SpAIBinder binder = service->asBinder();
    if (!rawGetInterfaceVersion(binder.get())) return ndk::SpAIBinder();
    return binder;
}

bool SystemUnderBench::restartAll() {
    stopService();
    mComposerProcess.reset();
    mComposerProcess = spawnComposer();
    return mComposerProcess != nullptr && restartService();
}

bool SystemUnderBench::start() {
    if (mDir.path().empty()) return false;
    const std::string services = mDir.path() + "/services";
    mPropertyDir = mDir.path() + "/properties";
    if (mkdir(services.c_str(), 0700) != 0 || mkdir(mPropertyDir.c_str(), 0700) != 0) return false;
    setenv("HOST_SERVICE_DIR", services.c_str(), 1);
    setenv("HOST_PROPERTY_DIR", mPropertyDir.c_str(), 1);
    // displayoutputd waits for the composer host as it would for a HAL that starts later.
    setenv("HOST_HIDL_WAIT_MS", "10000", 1);
    mComposerProcess = spawnComposer();
    if (mComposerProcess == nullptr || !startService()) return false;
    mBinder = connect();
    mService = IDisplayOutputManager::fromBinder(mBinder);
    return mService != nullptr;
}

bool SystemUnderBench::startService() {
    mServiceProcess = spawn({kDisplayoutputdPath});
    if (mServiceProcess == nullptr) return false;
    return testsupport::waitUntil([] { return connect().get() != nullptr; },
                                  std::chrono::seconds(20), std::chrono::milliseconds(1));
}

void SystemUnderBench::stopService() {
    mServiceProcess.reset();
}

bool SystemUnderBench::restartService() {
    mService.reset();
    mBinder.set(nullptr);
    stopService();
    if (!startService()) return false;
    mBinder = connect();
    mService = IDisplayOutputManager::fromBinder(mBinder);
    return mService != nullptr;
}

}  // namespace bench
