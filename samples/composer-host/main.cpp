#include <DisplayConfig.h>
#include <android-base/logging.h>
#include <android/log.h>
#include <hidl/HidlTransportSupport.h>
#include <utils/StrongPointer.h>

#include <cstdio>
#include <string>

#include "CallTrace.h"
#include "ComposerHostOptions.h"
#include "SimulatedDisplayBackend.h"

using ::android::sp;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::implementation::DisplayConfig;

int main(int argc, char** argv) {
    android::base::InitLogging(argv);

    composer::ComposerHostOptions options;
    std::string error;
    if (!options.parse(argc, argv, &error)) {
        std::fprintf(stderr, "composer-host: %s\ncomposer-host: %s\n", error.c_str(),
                     composer::ComposerHostOptions::hint().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(composer::ComposerHostOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.logLevel) __android_log_set_minimum_priority(*options.logLevel);

    auto trace = std::make_shared<composer::CallTrace>();
    if (!options.tracePath.empty() && !trace->openFile(options.tracePath, &error)) {
        LOG(ERROR) << error;
        return 1;
    }
    sp<composer::SimulatedDisplayBackend> backend(
            new composer::SimulatedDisplayBackend(options.config, trace));

    android::hardware::configureRpcThreadpool(options.threads, true);
    sp<IDisplayConfig> service(new DisplayConfig(backend));
    if (service->registerAsService(options.instance) != android::OK) {
        LOG(ERROR) << "Could not register IDisplayConfig/" << options.instance;
        return 1;
    }
    LOG(INFO) << "Serving IDisplayConfig/" << options.instance << " on " << options.threads
              << " threads";
    android::hardware::joinRpcThreadpool();
    return 1;
}
