/*
 * Reads, writes and waits for string properties in the store that PropertyStore::FromEnvironment()
 * gives at each call. The typed getters parse what GetProperty returns for an empty default, so a
 * missing, empty or unparsable value ends as the caller's default. The waits poll through Read,
 * which drops the cause of a failed read, while GetProperty leaves it in errno.
 */
#include <android-base/parsebool.h>
#include <android-base/parseint.h>
#include <android-base/properties.h>
#include <hostprops/PropertyStore.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace android {
namespace base {

namespace {

std::optional<std::string> Read(const std::string& key) {
    return hostprops::PropertyStore::FromEnvironment().get(key);
}

// errno tells a caller that wants to know why: the failure when the store could not be read, and
// what it was before the call otherwise.
std::optional<std::string> ReadReportingErrors(const std::string& key) {
    // Saved first because get() may change errno even when it succeeds.
    const int before = errno;
    int error = 0;
    std::optional<std::string> value = hostprops::PropertyStore::FromEnvironment().get(key, &error);
    errno = error != 0 ? error : before;
    return value;
}

// Polls the store, since another process may be the writer; the pause grows to keep an idle
// wait cheap while a quick change is still seen quickly.
template <typename Predicate>
bool PollUntil(Predicate done, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // The largest timeout means no limit; adding it to now() would overflow the clock, so the
    // deadline becomes the clock's own maximum.
    const bool forever = timeout == std::chrono::milliseconds::max();
    const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
    std::chrono::milliseconds pause(1);
    while (true) {
        // Tested before the deadline, so a zero timeout still gets one check and a change made
        // during the last sleep is still seen.
        if (done()) return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        std::chrono::milliseconds left =
                forever ? pause
                        : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast to milliseconds rounds down, so one is added: with 0.4 ms left, `left` is 0 and
        // the sleep is 1 ms instead of a busy loop.
        std::this_thread::sleep_for(std::min(pause, left + std::chrono::milliseconds(1)));
        // The pauses run 1, 2, 4, 8, 16, 32 and then stay at 50 ms, which bounds how late a change
        // is noticed.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

std::string GetProperty(const std::string& key, const std::string& default_value) {
    std::optional<std::string> value = ReadReportingErrors(key);
    return (value && !value->empty()) ? *value : default_value;
}

bool GetBoolProperty(const std::string& key, bool default_value) {
    // An unset property arrives as "", which ParseBool answers with kError, so it shares the path
    // of a malformed value.
    switch (ParseBool(GetProperty(key, ""))) {
        case ParseBoolResult::kTrue:
            return true;
        case ParseBoolResult::kFalse:
            return false;
        case ParseBoolResult::kError:
            break;
    }
    return default_value;
}

template <typename T>
T GetIntProperty(const std::string& key, T default_value, T min, T max) {
    // Left unset, as it is read only after a successful parse. The default is returned as given,
    // even when it lies outside the range.
    T result;
    return ParseInt(GetProperty(key, ""), &result, min, max) ? result : default_value;
}

template <typename T>
T GetUintProperty(const std::string& key, T default_value, T max) {
    T result;
    return ParseUint(GetProperty(key, ""), &result, max) ? result : default_value;
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here; a new type needs its own line.
template signed char GetIntProperty(const std::string&, signed char, signed char, signed char);
template short GetIntProperty(const std::string&, short, short, short);
template int GetIntProperty(const std::string&, int, int, int);
template long GetIntProperty(const std::string&, long, long, long);
template long long GetIntProperty(const std::string&, long long, long long, long long);
template unsigned char GetUintProperty(const std::string&, unsigned char, unsigned char);
template unsigned short GetUintProperty(const std::string&, unsigned short, unsigned short);
template unsigned int GetUintProperty(const std::string&, unsigned int, unsigned int);
template unsigned long GetUintProperty(const std::string&, unsigned long, unsigned long);
template unsigned long long GetUintProperty(const std::string&, unsigned long long,
                                            unsigned long long);

bool SetProperty(const std::string& key, const std::string& value) {
    using Status = hostprops::PropertyStore::Status;
    switch (hostprops::PropertyStore::FromEnvironment().set(key, value)) {
        case Status::kOk:
            return true;
        case Status::kIoError:
            break;  // errno holds the cause
        case Status::kReadOnly:
            errno = EROFS;
            break;
        // Both share EINVAL, so errno does not tell a bad key from a bad value.
        case Status::kInvalidKey:
        case Status::kInvalidValue:
            errno = EINVAL;
            break;
    }
    return false;
}

bool WaitForProperty(const std::string& key, const std::string& expected_value,
                     std::chrono::milliseconds relative_timeout) {
    // A missing key compares as "", so waiting for an empty value succeeds at once when the key
    // does not exist.
    return PollUntil([&] { return Read(key).value_or("") == expected_value; }, relative_timeout);
}

bool WaitForPropertyCreation(const std::string& key, std::chrono::milliseconds relative_timeout) {
    // A key that exists with an empty value counts as created, though GetProperty would answer its
    // default for it.
    return PollUntil([&] { return Read(key).has_value(); }, relative_timeout);
}

}  // namespace base
}  // namespace android
