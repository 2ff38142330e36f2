#define LOG_TAG "DisplayComposer"

#include "ServeDisplayConfig.h"

#include <DisplayConfig.h>
#include <hidl/HidlTransportSupport.h>
#include <log/log.h>

using ::android::sp;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::implementation::DisplayConfig;
using ::vendor::display::config::V1_0::implementation::IDisplayConfigImpl;

// Registers the composer's backend as IDisplayConfig/default and serves it until the process
// ends. Calls arrive on any of the pool's threads, several at once.
int serveDisplayConfig(const sp<IDisplayConfigImpl>& backend) {
    android::hardware::configureRpcThreadpool(4, true /* the calling thread joins the pool */);
    sp<IDisplayConfig> service = new DisplayConfig(backend);
    if (service->registerAsService("default") != android::OK) {
        ALOGE("Could not register IDisplayConfig/default");
        return 1;
    }
    android::hardware::joinRpcThreadpool();
    return 1;  // joinRpcThreadpool returns only on failure
}
