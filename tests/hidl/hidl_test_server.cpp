// Serves a FakeDisplayConfig for the cross-process tests:
//   hidl_test_server [--name NAME] [--threads N] [--barrier N] [--broken-callbacks]
#include <hidl/HidlTransportSupport.h>
#include <utils/StrongPointer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FakeDisplayConfig.h"

// Exit code 2 means a bad command line, 1 a failed registration or a pool that returned.
int main(int argc, char** argv) {
    std::string name = "default";
    size_t threads = 1;
    hidltest::FakeDisplayConfig::Options options;
    for (int i = 1; i < argc; ++i) {
        // An option whose value is absent matches no branch that needs one, so a trailing --name
        // ends in the unknown argument message and exit code 2.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--name") == 0 && hasValue) {
            name = argv[++i];
        } else if (std::strcmp(argv[i], "--threads") == 0 && hasValue) {
            threads = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--barrier") == 0 && hasValue) {
            options.barrier = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--broken-callbacks") == 0) {
            options.brokenCallbacks = true;
        } else {
            std::fprintf(stderr, "hidl_test_server: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // The pool must be configured before it is joined, or joinRpcThreadpool aborts. The true says
    // that this thread will join and counts as one of the threads.
    android::hardware::configureRpcThreadpool(threads, true);
    android::sp<hidltest::FakeDisplayConfig> service(new hidltest::FakeDisplayConfig(options));
    if (service->registerAsService(name) != android::OK) {
        std::fprintf(stderr, "hidl_test_server: cannot register %s\n", name.c_str());
        return 1;
    }
    // Registration comes first because this call blocks to serve. Getting past it counts as
    // failure.
    android::hardware::joinRpcThreadpool();
    return 1;
}
