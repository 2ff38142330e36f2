#pragma once

#include <cstddef>

namespace bench {

// Paths of the programs under measurement, filled in by the build.
inline constexpr const char* kTrivialProgramPath = BENCH_TRIVIAL_PROGRAM;

// The floor carries what an empty binder call carries on the host transport: the request holds the
// transport header and the interface token, the reply the header, the status and one int32.
inline constexpr size_t kFloorRequestBytes = BENCH_FLOOR_REQUEST_BYTES;
inline constexpr size_t kFloorReplyBytes = BENCH_FLOOR_REPLY_BYTES;

// What setColorTemperature(0, 40) stores.
inline constexpr const char* kSetterPropertyKey = "persist.vendor.display.color_temperature";
inline constexpr const char* kSetterPropertyValue = "40";

}  // namespace bench
