#pragma once

namespace robustness {

// The load client, filled in by the build.
inline constexpr const char* kLoadClientPath = ROBUSTNESS_LOAD_CLIENT;

}  // namespace robustness
