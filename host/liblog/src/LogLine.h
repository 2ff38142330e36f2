#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace liblog {

// One line as FormatThreadtime writes it.
struct LogLine {
    pid_t pid = 0;
    pid_t tid = 0;
    int priority = 0;
    std::string tag;
    std::string message;
};

// Reads a "threadtime" line back; false for a line of another form.
bool ParseThreadtime(std::string_view line, LogLine* out);

// Whether entry is one rule that LogTags::Parse takes: "TAG" or "TAG:P", P a priority letter.
bool IsFilterSpec(std::string_view entry);

}  // namespace liblog
