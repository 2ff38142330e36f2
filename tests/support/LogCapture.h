#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

struct LogLine {
    int priority;
    std::string tag;
    std::string message;
};

// Records every line that reaches liblog's logger (LOG and ALOG alike, after filtering) while
// it lives, from any thread. One at a time per process; the destructor puts back the default
// logger.
class LogCapture {
  public:
    // echo: also write the lines to stderr as the default logger would, to debug a test.
    explicit LogCapture(bool echo = false);
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<LogLine> linesWithTag(const std::string& tag) const;
    // Lines whose priority, tag and message are exactly these.
    size_t count(int priority, const std::string& tag, const std::string& message) const;
    bool contains(int priority, const std::string& tag, const std::string& message) const {
        return count(priority, tag, message) > 0;
    }
    // True if some line's message contains text.
    bool containsText(const std::string& text) const;
    // Waits, bounded, until a recorded line satisfies match.
    bool waitFor(const std::function<bool(const LogLine&)>& match,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear();

  private:
    void record(int priority, const char* tag, const char* message);
    friend struct LogCaptureHook;

    const bool echo_;
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace testsupport
