/*
 * Renders one log message as text lines that share a single time, process, thread and priority
 * prefix. The prefix is built once, then repeated with the tag before each line of the message,
 * and the result is returned as one string so that the caller can write it in one go.
 */
#include "ThreadtimeFormat.h"

#include <android/log.h>

#include <cstdio>

namespace liblog {

char PriorityLetter(int priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        case ANDROID_LOG_SILENT:
            return 'S';
        default:
            return '?';
    }
}

std::string FormatThreadtime(const timespec& when, pid_t pid, pid_t tid, int priority,
                             std::string_view tag, std::string_view message) {
    struct tm local {};
    time_t seconds = when.tv_sec;
    localtime_r(&seconds, &local);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%m-%d %H:%M:%S", &local);

    std::string tagText(tag);
    // Short tags are padded to eight characters to align the text; longer ones stay whole.
    if (tagText.size() < 8) tagText.resize(8, ' ');
    char prefix[96];
    // Nanoseconds are cut to milliseconds, not rounded: 45600000 gives ".045".
    snprintf(prefix, sizeof(prefix), "%s.%03ld %5d %5d %c ", stamp,
             static_cast<long>(when.tv_nsec / 1000000), static_cast<int>(pid),
             static_cast<int>(tid), PriorityLetter(priority));

    // Trailing newlines would only add empty lines.
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);

    std::string out;
    size_t start = 0;
    // The body runs before the test, so an empty message still yields one line. For "a\nb" (size
    // 3), start goes 0, 2, 4 and the loop stops after two lines; blank lines in the middle are
    // kept.
    do {
        size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        out += prefix;
        out += tagText;
        out += ": ";
        out.append(message.substr(start, end - start));
        out += '\n';
        start = end + 1;
    } while (start <= message.size());
    return out;
}

}  // namespace liblog
