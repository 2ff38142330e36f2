// A service process for the binder tests: registers one service, says "ready" on stdout and
// serves on its main thread only, as displayoutputd does.
#include <android/binder_manager.h>
#include <android/binder_process.h>

#include <cstdio>
#include <cstring>

#include "FakeDisplayOutputManager.h"
#include "RawService.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    ABinderProcess_setThreadPoolMaxThreadCount(0);
    binder_status_t status;
    std::shared_ptr<testbinder::FakeDisplayOutputManager> display;
    ndk::SpAIBinder raw;
    if (std::strcmp(argv[1], "display") == 0) {
        display = ndk::SharedRefBase::make<testbinder::FakeDisplayOutputManager>();
        std::string instance =
                std::string(testbinder::FakeDisplayOutputManager::descriptor) + "/default";
        status = AServiceManager_addService(display->asBinder().get(), instance.c_str());
    } else if (std::strcmp(argv[1], "raw") == 0) {
        raw.set(AIBinder_new(testbinder::rawClass(), nullptr));
        status = AServiceManager_addService(raw.get(), testbinder::kRawInstance);
    } else {
        return 2;
    }
    if (status != STATUS_OK) {
        std::printf("failed %d\n", status);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    ABinderProcess_joinThreadPool();
    return 1;
}
