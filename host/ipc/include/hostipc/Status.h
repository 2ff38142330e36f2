#pragma once

#include <cstdint>

namespace hostipc {

// The transport's statuses: the same values as binder_status_t, so both binder runtimes pass
// them through unchanged, without this library depending on either.
inline constexpr int32_t kStatusOk = 0;
inline constexpr int32_t kStatusUnknownError = INT32_MIN;
inline constexpr int32_t kStatusBadType = INT32_MIN + 1;
inline constexpr int32_t kStatusFailedTransaction = INT32_MIN + 2;
inline constexpr int32_t kStatusNoMemory = -12;
inline constexpr int32_t kStatusBadValue = -22;
inline constexpr int32_t kStatusNameNotFound = -2;
inline constexpr int32_t kStatusPermissionDenied = -1;
inline constexpr int32_t kStatusAlreadyExists = -17;
inline constexpr int32_t kStatusDeadObject = -32;
inline constexpr int32_t kStatusUnknownTransaction = -74;
inline constexpr int32_t kStatusNotEnoughData = -61;
inline constexpr int32_t kStatusInvalidOperation = -38;
inline constexpr int32_t kStatusWouldBlock = -11;

}  // namespace hostipc
