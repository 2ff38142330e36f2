#pragma once

namespace displayoutputctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // no service, or a transaction that failed
inline constexpr int kExitUsage = 2;    // bad input
inline constexpr int kExitRefused = 3;  // the operation answered a failure

// The more serious of two statuses: failed, then bad input, then refused, then done.
int worseStatus(int a, int b);

}  // namespace displayoutputctl
