#pragma once

#include <cstddef>
#include <cstdint>

namespace android::hidl::base::V1_0 {

// Who serves an interface, as getDebugInfo reports it.
struct DebugInfo final {
    enum class Architecture : int32_t {
        UNKNOWN = 0,
        IS_64BIT = 1,
        IS_32BIT = 2,
    };

    int32_t pid = 0;
    uint64_t ptr = 0;
    Architecture arch = Architecture::UNKNOWN;
};

}  // namespace android::hidl::base::V1_0
