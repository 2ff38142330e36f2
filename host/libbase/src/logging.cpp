/*
 * Connects the C++ LOG interface to liblog. A LogMessage gathers its text in a stream and, when
 * destroyed, sends the finished line to liblog, which calls back through LoggerAdapter into the
 * function set with SetLogger; a FATAL message then reaches the aborter by a similar route. Both
 * functions live in one mutex-guarded Hooks object. The small switch functions translate
 * severities and buffer ids between the two interfaces, and the minimum severity is held by
 * liblog, not here.
 */
#include <android-base/logging.h>
#include <android/log.h>
#include <libgen.h>
#include <pthread.h>
#include <string.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <sstream>
#include <utility>

namespace android {
namespace base {

namespace {

// Both fatal severities become one priority, so the difference is lost to loggers: SeverityOf
// turns a FATAL_WITHOUT_ABORT line back into FATAL.
int32_t PriorityOf(LogSeverity severity) {
    switch (severity) {
        case VERBOSE:
            return ANDROID_LOG_VERBOSE;
        case DEBUG:
            return ANDROID_LOG_DEBUG;
        case INFO:
            return ANDROID_LOG_INFO;
        case WARNING:
            return ANDROID_LOG_WARN;
        case ERROR:
            return ANDROID_LOG_ERROR;
        case FATAL_WITHOUT_ABORT:
        case FATAL:
            return ANDROID_LOG_FATAL;
    }
    return ANDROID_LOG_FATAL;
}

LogSeverity SeverityOf(int32_t priority) {
    switch (priority) {
        case ANDROID_LOG_DEBUG:
            return DEBUG;
        case ANDROID_LOG_INFO:
            return INFO;
        case ANDROID_LOG_WARN:
            return WARNING;
        case ANDROID_LOG_ERROR:
            return ERROR;
        case ANDROID_LOG_FATAL:
        case ANDROID_LOG_SILENT:
            return FATAL;
        // Covers ANDROID_LOG_VERBOSE as well as unknown and default priorities. Callers for whom
        // "default" means an unset minimum must replace it before calling.
        default:
            return VERBOSE;
    }
}

int32_t BufferOf(LogId id) {
    switch (id) {
        case DEFAULT:
            return LOG_ID_DEFAULT;
        case MAIN:
            return LOG_ID_MAIN;
        case SYSTEM:
            return LOG_ID_SYSTEM;
        case RADIO:
            return LOG_ID_RADIO;
        case CRASH:
            return LOG_ID_CRASH;
    }
    return LOG_ID_DEFAULT;
}

LogId LogIdOf(int32_t buffer) {
    switch (buffer) {
        case LOG_ID_MAIN:
            return MAIN;
        case LOG_ID_SYSTEM:
            return SYSTEM;
        case LOG_ID_RADIO:
            return RADIO;
        case LOG_ID_CRASH:
            return CRASH;
        default:
            return DEFAULT;
    }
}

// The default on the host, where the device logger also writes to stderr.
constexpr int32_t kDefaultPriority = ANDROID_LOG_DEBUG;

// The functions set through SetLogger/SetAborter. liblog calls them through the adapters
// below, so ALOG lines and LOG lines reach the same logger. Kept alive until exit since any
// static destructor may still log.
struct Hooks {
    std::mutex mutex;
    LogFunction logger;
    AbortFunction aborter;
};

// Placement new into static storage means no destructor is ever registered for the hooks, and the
// first call constructs them, whichever static initializer makes it.
Hooks& TheHooks() {
    alignas(Hooks) static unsigned char storage[sizeof(Hooks)];
    static Hooks* hooks = ::new (storage) Hooks;
    return *hooks;
}

// A child forked while another thread held the hooks' lock would wait on it forever: fork waits
// until no thread holds it, and the child starts with it free.
struct ForkHandlers {
    ForkHandlers() {
        // The handlers run before the fork, then in the parent, then in the child. The forking
        // thread takes the lock and each process releases its own copy.
        pthread_atfork([] { TheHooks().mutex.lock(); }, [] { TheHooks().mutex.unlock(); },
                       [] { TheHooks().mutex.unlock(); });
    }
};
const ForkHandlers gForkHandlers;

// The platform hands loggers the file's name without its directories.
const char* Basename(const char* file) {
    // strrchr must not be given null. The result points into the caller's string: "src/a.cpp"
    // gives "a.cpp" without a copy.
    if (file == nullptr) return nullptr;
    const char* slash = strrchr(file, '/');
    return slash ? slash + 1 : file;
}

void LoggerAdapter(const __android_log_message* message) {
    LogFunction logger;
    {
        // Only the copy is made under the lock. The mutex is not recursive, so a logger that
        // itself logs or calls SetLogger would deadlock if it were called with the lock held.
        Hooks& hooks = TheHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        logger = hooks.logger;
    }
    // An empty function, whether never set or set that way, falls back to liblog's logd logger.
    if (!logger) {
        __android_log_logd_logger(message);
        return;
    }
    logger(LogIdOf(message->buffer_id), SeverityOf(message->priority), message->tag, message->file,
           message->line, message->message);
}

void AborterAdapter(const char* abort_message) {
    AbortFunction aborter;
    {
        // Copied out under the lock as in LoggerAdapter, so the aborter may log or replace itself.
        Hooks& hooks = TheHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        aborter = hooks.aborter;
    }
    if (aborter) {
        aborter(abort_message);
    } else {
        DefaultAborter(abort_message);
    }
}

// Calls the sink directly rather than going through liblog's current logger. StderrLogger and
// LogdLogger can therefore be installed with SetLogger without calling themselves endlessly.
void WriteToLiblog(void (*sink)(const __android_log_message*), LogId id, LogSeverity severity,
                   const char* tag, const char* file, unsigned int line, const char* message) {
    __android_log_message msg = {sizeof(__android_log_message),
                                 BufferOf(id),
                                 PriorityOf(severity),
                                 tag,
                                 file,
                                 line,
                                 message};
    sink(&msg);
}

}  // namespace

void StderrLogger(LogId id, LogSeverity severity, const char* tag, const char* file,
                  unsigned int line, const char* message) {
    WriteToLiblog(__android_log_stderr_logger, id, severity, tag, file, line, message);
}

LogdLogger::LogdLogger(LogId default_log_id) : default_log_id_(default_log_id) {}

void LogdLogger::operator()(LogId id, LogSeverity severity, const char* tag, const char* file,
                            unsigned int line, const char* message) {
    // Only DEFAULT is replaced by the buffer chosen at construction; an explicit id is kept.
    WriteToLiblog(__android_log_logd_logger, id == DEFAULT ? default_log_id_ : id, severity, tag,
                  file, line, message);
}

void DefaultAborter(const char* /*abort_message*/) {
    std::abort();
}

void SetDefaultTag(const std::string& tag) {
    __android_log_set_default_tag(tag.c_str());
}

void InitLogging(char* argv[], LogFunction&& logger, AbortFunction&& aborter) {
    SetLogger(std::move(logger));
    SetAborter(std::move(aborter));
    if (argv != nullptr && argv[0] != nullptr) {
        // basename() may modify its argument, so it works on a copy and argv stays intact.
        // "/usr/bin/tool" gives the tag "tool".
        std::string program(argv[0]);
        SetDefaultTag(basename(program.data()));
    }
}

LogFunction SetLogger(LogFunction&& logger) {
    LogFunction old;
    {
        Hooks& hooks = TheHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        // The previous function is moved out to the caller, so it is not destroyed under the lock.
        // It is empty if none had been set.
        old = std::exchange(hooks.logger, std::move(logger));
    }
    // Installed after the hook is stored, so a line arriving through the adapter finds the new
    // logger.
    __android_log_set_logger(LoggerAdapter);
    return old;
}

AbortFunction SetAborter(AbortFunction&& aborter) {
    AbortFunction old;
    {
        Hooks& hooks = TheHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        old = std::exchange(hooks.aborter, std::move(aborter));
    }
    __android_log_set_aborter(AborterAdapter);
    return old;
}

LogSeverity GetMinimumLogSeverity() {
    int32_t priority = __android_log_get_minimum_priority();
    // ANDROID_LOG_DEFAULT means that no minimum was set. Passed on unchanged it would come out as
    // VERBOSE instead of DEBUG.
    return SeverityOf(priority == ANDROID_LOG_DEFAULT ? kDefaultPriority : priority);
}

LogSeverity SetMinimumLogSeverity(LogSeverity new_severity) {
    int32_t old = __android_log_set_minimum_priority(PriorityOf(new_severity));
    return SeverityOf(old == ANDROID_LOG_DEFAULT ? kDefaultPriority : old);
}

bool ShouldLog(LogSeverity severity, const char* tag) {
    return __android_log_is_loggable(PriorityOf(severity), tag, kDefaultPriority) != 0;
}

// Keeps liblog's raw priority, not a LogSeverity, so an unset minimum is restored as unset. Nested
// scopes must end in reverse order, because each puts back what it found.
ScopedLogSeverity::ScopedLogSeverity(LogSeverity level)
    : old_priority_(__android_log_set_minimum_priority(PriorityOf(level))) {}

ScopedLogSeverity::~ScopedLogSeverity() {
    __android_log_set_minimum_priority(old_priority_);
}

// State of one log statement. The file and tag pointers are not copied, so their strings must
// outlive the message.
class LogMessageData {
  public:
    LogMessageData(const char* file, unsigned int line, LogSeverity severity, const char* tag,
                   int error, int callerErrno)
        : file(Basename(file)),
          line(line),
          severity(severity),
          tag(tag),
          error(error),
          callerErrno(callerErrno) {}

    const char* const file;
    const unsigned int line;
    const LogSeverity severity;
    const char* const tag;
    const int error;
    // errno when the statement began: what the code after it sees, whatever the stream did.
    const int callerErrno;
    std::ostringstream buffer;
};

LogMessage::LogMessage(const char* file, unsigned int line, LogSeverity severity, const char* tag,
                       int error)
    : data_(std::make_unique<LogMessageData>(file, line, severity, tag, error, errno)) {}

LogMessage::~LogMessage() {
    // FATAL gets through whatever the minimum is, because it must still reach the aborter.
    if (ShouldLog(data_->severity, data_->tag) || data_->severity == FATAL) {
        // An error of -1 means no errno text was asked for. With ENOENT, "open" becomes "open: No
        // such file or directory".
        if (data_->error != -1) data_->buffer << ": " << strerror(data_->error);
        const std::string message = data_->buffer.str();
        LogLine(data_->file, data_->line, data_->severity, data_->tag, message.c_str());
        // The line is written first, since the aborter normally does not return.
        // FATAL_WITHOUT_ABORT stops at the line.
        if (data_->severity == FATAL) __android_log_call_aborter(message.c_str());
    }
    errno = data_->callerErrno;
}

std::ostream& LogMessage::stream() {
    return data_->buffer;
}

void LogMessage::LogLine(const char* file, unsigned int line, LogSeverity severity, const char* tag,
                         const char* msg) {
    __android_log_message message = {sizeof(__android_log_message),
                                     LOG_ID_DEFAULT,
                                     PriorityOf(severity),
                                     tag,
                                     file,
                                     line,
                                     msg};
    // Goes through liblog's current logger, which is LoggerAdapter once SetLogger has run.
    __android_log_write_log_message(&message);
}

}  // namespace base
}  // namespace android
