#include <aidl/vendor/display/output/IDisplayOutputManager.h>
#include <android-base/logging.h>
#include <android/binder_process.h>
#include <android/log.h>
#include <cutils/native_handle.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include "TrivialLinks.h"

namespace bench {

// Each library is referred to but nothing of it runs: the baseline is a program that merely
// maps what displayoutputd maps.
void touchLinkedLibraries() {
    static const void* const volatile kRefs[] = {
            reinterpret_cast<const void*>(&ABinderProcess_setThreadPoolMaxThreadCount),
            reinterpret_cast<const void*>(&__android_log_print),
            reinterpret_cast<const void*>(&native_handle_create),
            reinterpret_cast<const void*>(&android::base::SetMinimumLogSeverity),
            aidl::vendor::display::output::IDisplayOutputManager::descriptor,
            vendor::display::config::V1_0::IDisplayConfig::descriptor,
    };
    (void)kRefs;
}

}  // namespace bench
