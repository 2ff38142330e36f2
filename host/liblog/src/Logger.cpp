#include <android/log.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "LogTags.h"
#include "NoDestructor.h"
#include "ThreadtimeFormat.h"

namespace {

// Matches the platform's buffer: longer formatted text is cut.
constexpr size_t kLogBufferSize = 1024;

std::atomic<__android_logger_function> gLogger{nullptr};
std::atomic<__android_aborter_function> gAborter{nullptr};
std::atomic<int32_t> gMinimumPriority{ANDROID_LOG_DEFAULT};

// Every entry point leaves errno as the caller had it, so code that logs between a failing call
// and its PLOG or errno check still sees the failure.
class ErrnoRestorer {
  public:
    ErrnoRestorer() : saved_(errno) {}
    ~ErrnoRestorer() { errno = saved_; }
    ErrnoRestorer(const ErrnoRestorer&) = delete;
    ErrnoRestorer& operator=(const ErrnoRestorer&) = delete;

  private:
    const int saved_;
};

// The default tag is published as an immutable string, so that a line reads it without a lock.
// A replaced tag is kept, since a line on another thread may still be using it; tags change
// rarely (at start-up, in tests).
struct DefaultTagState {
    std::mutex mutex;  // serializes setters only
    std::vector<std::unique_ptr<const std::string>> published;
    std::atomic<const std::string*> current{nullptr};
};

DefaultTagState& DefaultTagHolder() {
    static liblog::NoDestructor<DefaultTagState> state;
    return *state;
}

void PublishDefaultTag(DefaultTagState& state, std::string_view tag) {
    const std::string* now = state.current.load(std::memory_order_acquire);
    if (now != nullptr && *now == tag) return;
    state.published.push_back(std::make_unique<const std::string>(tag));
    state.current.store(state.published.back().get(), std::memory_order_release);
}

const std::string& DefaultTag() {
    DefaultTagState& state = DefaultTagHolder();
    if (const std::string* tag = state.current.load(std::memory_order_acquire)) return *tag;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.current.load(std::memory_order_acquire) == nullptr) {
        PublishDefaultTag(state, program_invocation_short_name);
    }
    return *state.current.load(std::memory_order_acquire);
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

// A line costs no getpid or gettid call: both are read once, and again in a forked child.
std::atomic<pid_t> gPid{0};
thread_local pid_t tTid = 0;

pid_t CachedPid() {
    pid_t pid = gPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        gPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

pid_t CachedTid() {
    if (tTid == 0) tTid = static_cast<pid_t>(gettid());
    return tTid;
}

// A child forked while another thread held a logging lock would wait on it forever: fork waits
// until no thread holds one, and the child starts with them free and its own ids.
void LockForFork() {
    DefaultTagHolder().mutex.lock();
    Filter().mutex.lock();
}

void UnlockAfterFork() {
    Filter().mutex.unlock();
    DefaultTagHolder().mutex.unlock();
}

void ResetInChild() {
    UnlockAfterFork();
    gPid.store(0, std::memory_order_relaxed);
    tTid = 0;  // the forking thread, the child's only one
}

struct ForkHandlers {
    ForkHandlers() { pthread_atfork(LockForFork, UnlockAfterFork, ResetInChild); }
};
const ForkHandlers gForkHandlers;

// The text buffers; the binary ones (events, stats, security) never reach a text logger.
bool IsTextBuffer(int32_t id) {
    return id == LOG_ID_DEFAULT || id == LOG_ID_MAIN || id == LOG_ID_SYSTEM || id == LOG_ID_RADIO ||
           id == LOG_ID_CRASH;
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

// One write for the whole message, so lines of concurrent writers never interleave.
void WriteThreadtimeToStderr(const __android_log_message* message) {
    if (message == nullptr) return;
    ErrnoRestorer errnoRestorer;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::string line = liblog::FormatThreadtime(
            now, CachedPid(), CachedTid(), message->priority,
            message->tag ? std::string_view(message->tag) : std::string_view(DefaultTag()),
            message->message ? message->message : "");
    WriteAll(STDERR_FILENO, line);
}

void WriteMessage(int bufID, int prio, const char* tag, const char* text) {
    __android_log_message message = {
            sizeof(__android_log_message), bufID, prio, tag, nullptr, 0, text ? text : ""};
    __android_log_write_log_message(&message);
}

int WriteFormatted(int bufID, int prio, const char* tag, const char* fmt, va_list ap) {
    ErrnoRestorer errnoRestorer;
    if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_DEBUG)) return -EPERM;
    char buffer[kLogBufferSize];
    vsnprintf(buffer, sizeof(buffer), fmt ? fmt : "", ap);
    WriteMessage(bufID, prio, tag, buffer);
    return 1;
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
    if (log_message == nullptr || !IsTextBuffer(log_message->buffer_id)) return;
    ErrnoRestorer errnoRestorer;
    const bool defaultTag = log_message->tag == nullptr;
    if (defaultTag) log_message->tag = DefaultTag().c_str();
    __android_logger_function logger = gLogger.load();
    (logger ? logger : __android_log_logd_logger)(log_message);
    if (defaultTag) log_message->tag = nullptr;
}

int __android_log_buf_write(int bufID, int prio, const char* tag, const char* text) {
    ErrnoRestorer errnoRestorer;
    if (!__android_log_is_loggable(prio, tag, ANDROID_LOG_DEBUG)) return -EPERM;
    WriteMessage(bufID, prio, tag, text);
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
    WriteMessage(LOG_ID_CRASH, ANDROID_LOG_FATAL, tag, buffer);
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
    const std::string_view name = tag ? std::string_view(tag, len) : std::string_view(DefaultTag());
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
    PublishDefaultTag(state, tag ? tag : "");
}

}  // extern "C"
