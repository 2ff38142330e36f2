#include "displayoutputctl/FailureCode.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace displayoutputctl {

namespace {

// The errno values a display HAL plausibly answers, by their own macros so that the numbers are
// the platform's.
constexpr std::array<std::pair<int, const char*>, 20> kErrnoNames = {{
        {ENOENT, "ENOENT"},       {EIO, "EIO"},
        {ENXIO, "ENXIO"},         {EBADF, "EBADF"},
        {EAGAIN, "EAGAIN"},       {ENOMEM, "ENOMEM"},
        {EACCES, "EACCES"},       {EBUSY, "EBUSY"},
        {EEXIST, "EEXIST"},       {ENODEV, "ENODEV"},
        {EINVAL, "EINVAL"},       {ENOSPC, "ENOSPC"},
        {ERANGE, "ERANGE"},       {ENOSYS, "ENOSYS"},
        {ENODATA, "ENODATA"},     {ETIME, "ETIME"},
        {EOVERFLOW, "EOVERFLOW"}, {EOPNOTSUPP, "EOPNOTSUPP"},
        {ETIMEDOUT, "ETIMEDOUT"}, {EPIPE, "EPIPE"},
}};

}  // namespace

FailureCode describeFailureCode(int32_t code) {
    if (code == -1) return {"", "no HAL or HAL refused, or the service's own rules refused"};
    if (code < 0 && code > -4096) {
        for (const auto& [number, name] : kErrnoNames) {
            if (number == -code) return {name, std::strerror(number)};
        }
    }
    return {"", "the HAL's own failure code"};
}

std::string failureCodeText(int32_t code) {
    const FailureCode failure = describeFailureCode(code);
    return failure.name.empty() ? failure.meaning : failure.name + ", " + failure.meaning;
}

}  // namespace displayoutputctl
