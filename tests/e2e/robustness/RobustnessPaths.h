#pragma once

namespace robustness {

// The load client, filled in by the build.
inline constexpr const char* kLoadClientPath = ROBUSTNESS_LOAD_CLIENT;
// The hostile client, filled in by the build.
inline constexpr const char* kHostileClientPath = ROBUSTNESS_HOSTILE_CLIENT;

}  // namespace robustness
