#pragma once

// System properties, kept on the host in the property store (HOST_PROPERTY_DIR).

#include <chrono>
#include <limits>
#include <string>

namespace android {
namespace base {

// The value of key, or default_value when it is missing or empty. On the host the store can fail
// to be read (fd limit, unreadable directory): then errno holds the cause; otherwise, and for a
// missing key, errno keeps the value it had.
std::string GetProperty(const std::string& key, const std::string& default_value);

// True for exactly "1", "y", "yes", "on", "true"; false for "0", "n", "no", "off", "false";
// default_value for anything else.
bool GetBoolProperty(const std::string& key, bool default_value);

// Leading blanks are skipped; "0x" means hex, else decimal. Trailing junk or a value outside
// [min, max] gives default_value.
template <typename T>
T GetIntProperty(const std::string& key, T default_value, T min = std::numeric_limits<T>::min(),
                 T max = std::numeric_limits<T>::max());

// As GetIntProperty, and a leading "-" gives default_value.
template <typename T>
T GetUintProperty(const std::string& key, T default_value, T max = std::numeric_limits<T>::max());

// False, with nothing written, for a bad key, a value over the limit or a second write of a
// "ro." key, and when the store cannot be written; errno then holds the cause (EINVAL, EROFS or
// that of the failed write).
bool SetProperty(const std::string& key, const std::string& value);

// Waits until key holds expected_value; false on timeout.
bool WaitForProperty(const std::string& key, const std::string& expected_value,
                     std::chrono::milliseconds relative_timeout = std::chrono::milliseconds::max());

// Waits until key exists; false on timeout.
bool WaitForPropertyCreation(const std::string& key, std::chrono::milliseconds relative_timeout =
                                                             std::chrono::milliseconds::max());

#define DECLARE_INT_PROPERTY_(T) extern template T GetIntProperty(const std::string&, T, T, T);
#define DECLARE_UINT_PROPERTY_(T) extern template T GetUintProperty(const std::string&, T, T);
DECLARE_INT_PROPERTY_(signed char)
DECLARE_INT_PROPERTY_(short)
DECLARE_INT_PROPERTY_(int)
DECLARE_INT_PROPERTY_(long)
DECLARE_INT_PROPERTY_(long long)
DECLARE_UINT_PROPERTY_(unsigned char)
DECLARE_UINT_PROPERTY_(unsigned short)
DECLARE_UINT_PROPERTY_(unsigned int)
DECLARE_UINT_PROPERTY_(unsigned long)
DECLARE_UINT_PROPERTY_(unsigned long long)
#undef DECLARE_INT_PROPERTY_
#undef DECLARE_UINT_PROPERTY_

}  // namespace base
}  // namespace android
