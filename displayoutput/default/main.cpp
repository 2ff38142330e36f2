#include <android-base/logging.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>

#include <memory>
#include <string>

#include "DisplayOutputManagerService.h"

using aidl::vendor::display::output::DisplayOutputManagerService;

int main() {
    // Every call is served on the main thread, one at a time: the service takes no locks.
    ABinderProcess_setThreadPoolMaxThreadCount(0);

    std::shared_ptr<DisplayOutputManagerService> service =
            ndk::SharedRefBase::make<DisplayOutputManagerService>();

    const std::string instance = std::string(DisplayOutputManagerService::descriptor) + "/default";
    // Compared with STATUS_OK as an integer: the result type differs across releases.
    const int32_t status = AServiceManager_addService(service->asBinder().get(), instance.c_str());
    CHECK(status == STATUS_OK);

    ABinderProcess_joinThreadPool();
    return 1;
}
