#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "LogTags.h"
#include "NoDestructor.h"
#include "ThreadtimeFormat.h"

namespace {

// Matches the platform's buffer: longer formatted text is cut.
constexpr size_t kLogBufferSize = 1024;

std::atomic<__android_logger_function> gLogger{nullptr};
std::atomic<__android_aborter_function> gAborter{nullptr};
std::atomic<int32_t> gMinimumPriority{ANDROID_LOG_DEFAULT};

struct DefaultTagState {
    std::mutex mutex;
    std::string tag = program_invocation_short_name;
};

DefaultTagState& DefaultTagHolder() {
    static liblog::NoDestructor<DefaultTagState> state;
    return *state;
}

std::string DefaultTag() {
    DefaultTagState& state = DefaultTagHolder();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.tag;
}

// ANDROID_LOG_TAGS is parsed again only when its text changes, so tests may set it at run time.
struct TagFilter {
    std::mutex mutex;
    bool parsed = false;
    bool present = false;
    std::string raw;
    liblog::LogTags tags;
};

TagFilter& Filter() {
    static liblog::NoDestructor<TagFilter> filter;
    return *filter;
}

int EnvironmentLevel(std::string_view tag) {
    const char* env = getenv("ANDROID_LOG_TAGS");
    TagFilter& filter = Filter();
    std::lock_guard<std::mutex> lock(filter.mutex);
    bool present = env != nullptr;
    if (!filter.parsed || present != filter.present || (present && filter.raw != env)) {
        filter.parsed = true;
        filter.present = present;
        filter.raw = present ? env : "";
        filter.tags = liblog::LogTags::Parse(filter.raw);
    }
    return filter.tags.levelFor(tag);
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void WriteThreadtimeToStderr(const __android_log_message* message) {
    if (message == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::string tag = message->tag ? std::string(message->tag) : DefaultTag();
    std::string line =
            liblog::FormatThreadtime(now, getpid(), static_cast<pid_t>(gettid()), message->priority,
                                     tag, message->message ? message->message : "");
    int savedErrno = errno;
    WriteAll(STDERR_FILENO, line);
    errno = savedErrno;
}

int WriteFormatted(int bufID, int prio, const char* tag, const char* fmt, va_list ap) {
    std::string resolvedTag = tag ? std::string(tag) : DefaultTag();
    if (!__android_log_is_loggable(prio, resolvedTag.c_str(), ANDROID_LOG_DEBUG)) return -EPERM;
    char buffer[kLogBufferSize];
    vsnprintf(buffer, sizeof(buffer), fmt ? fmt : "", ap);
    return __android_log_buf_write(bufID, prio, resolvedTag.c_str(), buffer);
}

}  // namespace

extern "C" {

void __android_log_logd_logger(const struct __android_log_message* log_message) {
    WriteThreadtimeToStderr(log_message);
}

void __android_log_stderr_logger(const struct __android_log_message* log_message) {
    WriteThreadtimeToStderr(log_message);
}

void __android_log_set_logger(__android_logger_function logger) {
    gLogger.store(logger);
}

void __android_log_write_log_message(struct __android_log_message* log_message) {
    if (log_message == nullptr) return;
    std::string tag;
    if (log_message->tag == nullptr) {
        tag = DefaultTag();
        log_message->tag = tag.c_str();
    }
    __android_logger_function logger = gLogger.load();
    (logger ? logger : __android_log_logd_logger)(log_message);
    if (!tag.empty()) log_message->tag = nullptr;
}

int __android_log_buf_write(int bufID, int prio, const char* tag, const char* text) {
    std::string resolvedTag = tag ? std::string(tag) : DefaultTag();
    if (!__android_log_is_loggable(prio, resolvedTag.c_str(), ANDROID_LOG_DEBUG)) return -EPERM;
    __android_log_message message = {sizeof(__android_log_message),
                                     bufID,
                                     prio,
                                     resolvedTag.c_str(),
                                     nullptr,
                                     0,
                                     text ? text : ""};
    __android_log_write_log_message(&message);
    return 1;
}

int __android_log_write(int prio, const char* tag, const char* text) {
    return __android_log_buf_write(LOG_ID_MAIN, prio, tag, text);
}

int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
    return WriteFormatted(LOG_ID_MAIN, prio, tag, fmt, ap);
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int result = WriteFormatted(LOG_ID_MAIN, prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

int __android_log_buf_print(int bufID, int prio, const char* tag, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int result = WriteFormatted(bufID, prio, tag, fmt, ap);
    va_end(ap);
    return result;
}

void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    char buffer[kLogBufferSize];
    if (fmt != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(buffer, sizeof(buffer), fmt, ap);
        va_end(ap);
    } else if (cond != nullptr) {
        snprintf(buffer, sizeof(buffer), "Assertion failed: %s", cond);
    } else {
        snprintf(buffer, sizeof(buffer), "Unspecified assertion failed");
    }
    // A fatal line is written whatever the filter says.
    std::string resolvedTag = tag ? std::string(tag) : DefaultTag();
    __android_log_message message = {sizeof(__android_log_message),
                                     LOG_ID_CRASH,
                                     ANDROID_LOG_FATAL,
                                     resolvedTag.c_str(),
                                     nullptr,
                                     0,
                                     buffer};
    __android_log_write_log_message(&message);
    __android_log_call_aborter(buffer);
    abort();
}

void __android_log_set_aborter(__android_aborter_function aborter) {
    gAborter.store(aborter);
}

void __android_log_call_aborter(const char* abort_message) {
    __android_aborter_function aborter = gAborter.load();
    (aborter ? aborter : __android_log_default_aborter)(abort_message);
}

void __android_log_default_aborter(const char* /*abort_message*/) {
    abort();
}

int __android_log_is_loggable_len(int prio, const char* tag, size_t len, int default_prio) {
    std::string_view name = tag ? std::string_view(tag, len) : std::string_view();
    std::string fallback;
    if (tag == nullptr) {
        fallback = DefaultTag();
        name = fallback;
    }
    int tagLevel = EnvironmentLevel(name);
    int32_t minimum = gMinimumPriority.load();
    // The platform's rule: a set minimum and a tag level both apply, the more permissive wins.
    if (tagLevel >= 0 && minimum != ANDROID_LOG_DEFAULT) {
        return prio >= (tagLevel < minimum ? tagLevel : minimum);
    }
    if (tagLevel >= 0) return prio >= tagLevel;
    if (minimum != ANDROID_LOG_DEFAULT) return prio >= minimum;
    return prio >= default_prio;
}

int __android_log_is_loggable(int prio, const char* tag, int default_prio) {
    return __android_log_is_loggable_len(prio, tag, tag ? strlen(tag) : 0, default_prio);
}

int32_t __android_log_set_minimum_priority(int32_t priority) {
    return gMinimumPriority.exchange(priority);
}

int32_t __android_log_get_minimum_priority(void) {
    return gMinimumPriority.load();
}

void __android_log_set_default_tag(const char* tag) {
    DefaultTagState& state = DefaultTagHolder();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.tag = tag ? tag : "";
}

}  // extern "C"
