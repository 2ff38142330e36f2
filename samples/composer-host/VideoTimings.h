#pragma once

#include <optional>
#include <string>

namespace composer {

// The active picture of a video format: what a panel shows for one output mode.
struct VideoTiming {
    int code = 0;  // CTA-861 video identification code (VIC)
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int refreshHz = 0;     // field rate for interlaced formats, nominal (60 stands for 59.94 too)
    int aspectWidth = 16;  // picture aspect ratio
    int aspectHeight = 9;

    // "1920x1080p60 16:9"
    std::string name() const;
};

// The simulated panel reads an output mode as a CTA-861 VIC: codes 1 to 64 and the 4K codes 93
// to 107. Any other mode has no known timing.
std::optional<VideoTiming> videoTimingOf(int mode);

}  // namespace composer
