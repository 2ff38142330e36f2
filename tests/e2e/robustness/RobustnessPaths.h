#pragma once

namespace robustness {

// The programs under test and the load client, filled in by the build.
inline constexpr const char* kDisplayoutputdPath = ROBUSTNESS_DISPLAYOUTPUTD;
inline constexpr const char* kComposerHostPath = ROBUSTNESS_COMPOSER_HOST;
inline constexpr const char* kLoadClientPath = ROBUSTNESS_LOAD_CLIENT;

}  // namespace robustness
