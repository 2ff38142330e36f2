#pragma once

#include <DisplayConfig.h>

// What a display composer adds to its start to serve config-bridge (README.md, "Registering").
int serveDisplayConfig(
        const android::sp<vendor::display::config::V1_0::implementation::IDisplayConfigImpl>& backend);
