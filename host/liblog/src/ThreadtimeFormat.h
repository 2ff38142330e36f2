#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <string_view>

namespace liblog {

// Formats a message as logcat's "threadtime" lines, one per line of the message:
// "MM-DD HH:MM:SS.mmm  pid  tid P tag     : text\n".
std::string FormatThreadtime(const timespec& when, pid_t pid, pid_t tid, int priority,
                             std::string_view tag, std::string_view message);

// The letter logcat shows for a priority; '?' for one it does not know.
char PriorityLetter(int priority);

}  // namespace liblog
