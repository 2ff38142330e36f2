#pragma once

namespace bench {

// The program of the start-up and memory baselines, filled in by the build.
inline constexpr const char* kTrivialProgramPath = BENCH_TRIVIAL_PROGRAM;

// What setColorTemperature(0, 40) stores.
inline constexpr const char* kSetterPropertyKey = "persist.vendor.display.color_temperature";
inline constexpr const char* kSetterPropertyValue = "40";

}  // namespace bench
