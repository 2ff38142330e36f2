/*
 * Turns a whole string into an integer of the caller's type. The const char* overloads parse in
 * the widest type with strtoull or strtoll and narrow only after a range check; the std::string
 * overloads forward to them. Success leaves errno at 0, whatever it held before.
 */
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace android {
namespace base {

// Parses an unsigned integer: leading blanks skipped, "0x" means hex, else decimal; a leading
// "-", trailing junk or a value over max fail (errno EINVAL or ERANGE) and leave *out alone.
template <typename T>
bool ParseUint(const char* s, T* out, T max = std::numeric_limits<T>::max()) {
    static_assert(std::is_unsigned_v<T>, "ParseUint is for unsigned types");
    if (s == nullptr) {
        errno = EINVAL;
        return false;
    }
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    // strtoull would accept the sign and wrap "-1" to its largest value. Testing after the blanks
    // catches " -1" too.
    if (*s == '-') {
        errno = EINVAL;
        return false;
    }
    // An explicit base keeps a leading zero decimal: "010" is 10, not octal 8.
    const int base = (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = strtoull(s, &end, base);
    if (errno != 0) return false;
    // No digits at all leaves end at s; "12x" leaves it at the x.
    if (end == s || *end != '\0') {
        errno = EINVAL;
        return false;
    }
    // For uint8_t, "300" gets through strtoull but exceeds 255.
    if (value > static_cast<unsigned long long>(max)) {
        errno = ERANGE;
        return false;
    }
    // A null out makes the call a pure validity check.
    if (out != nullptr) *out = static_cast<T>(value);
    return true;
}

template <typename T>
bool ParseUint(const std::string& s, T* out, T max = std::numeric_limits<T>::max()) {
    return ParseUint(s.c_str(), out, max);
}

// Parses a signed integer the same way, within [min, max].
template <typename T>
bool ParseInt(const char* s, T* out, T min = std::numeric_limits<T>::min(),
              T max = std::numeric_limits<T>::max()) {
    static_assert(std::is_signed_v<T>, "ParseInt is for signed types");
    if (s == nullptr) {
        errno = EINVAL;
        return false;
    }
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    // The prefix must come first: "-0x10" is read as decimal, stops at the x and fails with
    // EINVAL.
    const int base = (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(s, &end, base);
    if (errno != 0) return false;
    if (end == s || *end != '\0') {
        errno = EINVAL;
        return false;
    }
    // Both bounds are inclusive: int8_t takes -128 and refuses -129.
    if (value < static_cast<long long>(min) || value > static_cast<long long>(max)) {
        errno = ERANGE;
        return false;
    }
    if (out != nullptr) *out = static_cast<T>(value);
    return true;
}

template <typename T>
bool ParseInt(const std::string& s, T* out, T min = std::numeric_limits<T>::min(),
              T max = std::numeric_limits<T>::max()) {
    return ParseInt(s.c_str(), out, min, max);
}

}  // namespace base
}  // namespace android
