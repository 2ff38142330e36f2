/*
 * Installs a liblog logger that stores each message in the active capture, which the static hook
 * finds through gActive. One mutex guards that pointer and another guards the stored lines; the
 * hook takes them in that order. Readers lock the lines for the length of a query.
 */
#include "LogCapture.h"

#include <android/log.h>

#include "WaitUntil.h"

namespace testsupport {

namespace {

std::mutex gActiveMutex;
LogCapture* gActive = nullptr;  // Guarded by gActiveMutex.

}  // namespace

// liblog takes a plain function, so the active capture is found through a global.
struct LogCaptureHook {
    static void log(const __android_log_message* message) {
        // Held through the whole delivery, so the destructor can't finish while a message is being
        // recorded in its object.
        std::lock_guard<std::mutex> lock(gActiveMutex);
        if (gActive == nullptr || message == nullptr) return;
        gActive->record(message->priority, message->tag, message->message);
        if (gActive->echo_) __android_log_logd_logger(message);
    }
};

LogCapture::LogCapture(bool echo) : echo_(echo) {
    {
        // The pointer is set before the logger is installed, so the first message already finds
        // its capture.
        std::lock_guard<std::mutex> lock(gActiveMutex);
        gActive = this;
    }
    __android_log_set_logger(LogCaptureHook::log);
}

LogCapture::~LogCapture() {
    __android_log_set_logger(nullptr);
    std::lock_guard<std::mutex> lock(gActiveMutex);
    // A capture created later may have taken the slot, and then it is left in place.
    if (gActive == this) gActive = nullptr;
}

void LogCapture::record(int priority, const char* tag, const char* message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null texts are stored as empty strings, since building a std::string from null is undefined.
    lines_.push_back({priority, tag ? tag : "", message ? message : ""});
}

// Returns a copy, so the caller can loop over it while other threads go on logging.
std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<LogLine> LogCapture::linesWithTag(const std::string& tag) const {
    std::vector<LogLine> result;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogLine& line : lines_) {
        if (line.tag == tag) result.push_back(line);
    }
    return result;
}

// All three must match exactly; containsText is the search for a part of a message.
size_t LogCapture::count(int priority, const std::string& tag, const std::string& message) const {
    size_t n = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogLine& line : lines_) {
        if (line.priority == priority && line.tag == tag && line.message == message) ++n;
    }
    return n;
}

bool LogCapture::containsText(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LogLine& line : lines_) {
        if (line.message.find(text) != std::string::npos) return true;
    }
    return false;
}

// Lines logged before the call count as well, so call clear() first to wait for a new one. match
// runs with mutex_ held and must not log or call this capture, as the mutex is not recursive.
bool LogCapture::waitFor(const std::function<bool(const LogLine&)>& match,
                         std::chrono::milliseconds timeout) const {
    return waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const LogLine& line : lines_) {
                    if (match(line)) return true;
                }
                return false;
            },
            timeout);
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

}  // namespace testsupport
