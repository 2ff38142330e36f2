#pragma once

namespace bench {

// The programs of the system rows, filled in by the build when they are part of it.
inline constexpr const char* kDisplayoutputdPath = BENCH_DISPLAYOUTPUTD;
inline constexpr const char* kComposerHostPath = BENCH_COMPOSER_HOST;
inline constexpr const char* kLoadClientPath = BENCH_LOAD_CLIENT;
inline constexpr const char* kChurnClientPath = BENCH_CHURN_CLIENT;

}  // namespace bench
