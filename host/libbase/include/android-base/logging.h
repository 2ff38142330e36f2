#pragma once

// Stream logging and fatal checks. Every line goes through liblog, so the logger that
// __android_log_set_logger installs sees LOG lines and ALOG lines alike.
//
//   LOG(INFO) << "started";
//   PLOG(ERROR) << "open failed";      // appends ": <strerror(errno)>"
//   CHECK(ptr != nullptr) << "detail";  // "Check failed: ptr != nullptr detail", then aborts
//   CHECK_EQ(a, b);                     // "Check failed: a == b (a=1, b=2) "

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#ifdef _LOG_TAG_INTERNAL
#error "_LOG_TAG_INTERNAL must not be defined"
#endif
#ifdef LOG_TAG
#define _LOG_TAG_INTERNAL LOG_TAG
#else
#define _LOG_TAG_INTERNAL nullptr
#endif

namespace android {
namespace base {

enum LogSeverity {
    VERBOSE,
    DEBUG,
    INFO,
    WARNING,
    ERROR,
    FATAL_WITHOUT_ABORT,
    FATAL,
};

enum LogId {
    DEFAULT,
    MAIN,
    SYSTEM,
    RADIO,
    CRASH,
};

using LogFunction = std::function<void(LogId, LogSeverity, const char* tag, const char* file,
                                       unsigned int line, const char* message)>;
using AbortFunction = std::function<void(const char* abort_message)>;

// Writes the line to stderr in logcat's "threadtime" form.
void StderrLogger(LogId, LogSeverity, const char* tag, const char* file, unsigned int line,
                  const char* message);

// Hands the line to liblog's device logger; on the host that is stderr, as logcat shows it.
class LogdLogger {
  public:
    explicit LogdLogger(LogId default_log_id = MAIN);
    void operator()(LogId, LogSeverity, const char* tag, const char* file, unsigned int line,
                    const char* message);

  private:
    LogId default_log_id_;
};

[[noreturn]] void DefaultAborter(const char* abort_message);

void SetDefaultTag(const std::string& tag);

// The host plays the device, so lines go where a device's logcat would show them.
#define INIT_LOGGING_DEFAULT_LOGGER ::android::base::LogdLogger()

// Sets the default tag to basename(argv[0]) and installs the logger and aborter.
// ANDROID_LOG_TAGS ("*:i", "displayoutputd:v *:w") is applied by liblog to every line.
void InitLogging(char* argv[], LogFunction&& logger = INIT_LOGGING_DEFAULT_LOGGER,
                 AbortFunction&& aborter = DefaultAborter);

// Both return the previous function; do not rely on that, the platform's return type differs
// between releases.
LogFunction SetLogger(LogFunction&& logger);
AbortFunction SetAborter(AbortFunction&& aborter);

LogSeverity GetMinimumLogSeverity();
LogSeverity SetMinimumLogSeverity(LogSeverity new_severity);
bool ShouldLog(LogSeverity severity, const char* tag);

// Sets the minimum severity for its lifetime.
class ScopedLogSeverity {
  public:
    explicit ScopedLogSeverity(LogSeverity level);
    ~ScopedLogSeverity();
    ScopedLogSeverity(const ScopedLogSeverity&) = delete;
    ScopedLogSeverity& operator=(const ScopedLogSeverity&) = delete;

  private:
    // liblog's raw minimum, so that "none set" is restored as such.
    int old_priority_;
};

class LogMessageData;

// One line being built; the destructor writes it and, for FATAL, calls the aborter. errno after
// the statement is what it was when the statement began, whatever the streamed expressions did.
class LogMessage {
  public:
    LogMessage(const char* file, unsigned int line, LogSeverity severity, const char* tag,
               int error);
    ~LogMessage();

    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    std::ostream& stream();

    static void LogLine(const char* file, unsigned int line, LogSeverity severity, const char* tag,
                        const char* msg);

  private:
    const std::unique_ptr<LogMessageData> data_;
};

// Lets a user write LOG(INFO) without naming the namespace.
#define SEVERITY_LAMBDA(severity)                   \
    ([&]() {                                        \
        using ::android::base::VERBOSE;             \
        using ::android::base::DEBUG;               \
        using ::android::base::INFO;                \
        using ::android::base::WARNING;             \
        using ::android::base::ERROR;               \
        using ::android::base::FATAL_WITHOUT_ABORT; \
        using ::android::base::FATAL;               \
        return (severity);                          \
    }())

// FATAL is never filtered out: the process must still end.
#define WOULD_LOG(severity)                                                                     \
    (__builtin_expect(::android::base::ShouldLog(SEVERITY_LAMBDA(severity), _LOG_TAG_INTERNAL), \
                      0) ||                                                                     \
     SEVERITY_LAMBDA(severity) == ::android::base::FATAL)

#define LOG_STREAM(severity)                                                                      \
    ::android::base::LogMessage(__FILE__, __LINE__, SEVERITY_LAMBDA(severity), _LOG_TAG_INTERNAL, \
                                -1)                                                               \
            .stream()

#define LOG(severity) WOULD_LOG(severity) && LOG_STREAM(severity)

#define PLOG(severity)                                                                 \
    WOULD_LOG(severity) &&                                                             \
            ::android::base::LogMessage(__FILE__, __LINE__, SEVERITY_LAMBDA(severity), \
                                        _LOG_TAG_INTERNAL, errno)                      \
                    .stream()

#define LOG_IF(severity, cond) (cond) && LOG(severity)
#define PLOG_IF(severity, cond) (cond) && PLOG(severity)

#define CHECK(x)                                                                    \
    (__builtin_expect(!!(x), 1)) ||                                                 \
            ::android::base::LogMessage(__FILE__, __LINE__, ::android::base::FATAL, \
                                        _LOG_TAG_INTERNAL, -1)                      \
                            .stream()                                               \
                    << "Check failed: " #x << " "

#define PCHECK(x)                                                                   \
    (__builtin_expect(!!(x), 1)) ||                                                 \
            ::android::base::LogMessage(__FILE__, __LINE__, ::android::base::FATAL, \
                                        _LOG_TAG_INTERNAL, errno)                   \
                            .stream()                                               \
                    << "Check failed: " #x << " "

// Both operands of CHECK_xx are evaluated exactly once and kept for the message.
template <typename L, typename R>
struct EagerEvaluator {
    L lhs;
    R rhs;
    bool reported;
};

template <typename L, typename R>
EagerEvaluator<std::decay_t<L>, std::decay_t<R>> MakeEagerEvaluator(L&& lhs, R&& rhs) {
    return {std::forward<L>(lhs), std::forward<R>(rhs), false};
}

namespace check_detail {

template <typename A, typename B>
constexpr bool kMixedSignInts =
        std::is_integral_v<A>&& std::is_integral_v<B> && !std::is_same_v<A, bool> &&
        !std::is_same_v<B, bool> && std::is_signed_v<A> != std::is_signed_v<B>;

// Compares integers of mixed signedness by value, so CHECK_EQ(size, 2) means what it says.
template <typename A, typename B>
constexpr bool Equal(const A& a, const B& b) {
    if constexpr (kMixedSignInts<A, B>) {
        if constexpr (std::is_signed_v<A>) {
            return a >= 0 && static_cast<std::make_unsigned_t<A>>(a) == b;
        } else {
            return b >= 0 && a == static_cast<std::make_unsigned_t<B>>(b);
        }
    } else {
        return a == b;
    }
}

template <typename A, typename B>
constexpr bool Less(const A& a, const B& b) {
    if constexpr (kMixedSignInts<A, B>) {
        if constexpr (std::is_signed_v<A>) {
            return a < 0 || static_cast<std::make_unsigned_t<A>>(a) < b;
        } else {
            return b >= 0 && a < static_cast<std::make_unsigned_t<B>>(b);
        }
    } else {
        return a < b;
    }
}

template <typename A, typename B>
constexpr bool CheckEQ(const A& a, const B& b) {
    return Equal(a, b);
}
template <typename A, typename B>
constexpr bool CheckNE(const A& a, const B& b) {
    return !Equal(a, b);
}
template <typename A, typename B>
constexpr bool CheckLT(const A& a, const B& b) {
    return Less(a, b);
}
template <typename A, typename B>
constexpr bool CheckLE(const A& a, const B& b) {
    return !Less(b, a);
}
template <typename A, typename B>
constexpr bool CheckGT(const A& a, const B& b) {
    return Less(b, a);
}
template <typename A, typename B>
constexpr bool CheckGE(const A& a, const B& b) {
    return !Less(a, b);
}

template <typename T, typename = void>
struct IsStreamable : std::false_type {};
template <typename T>
struct IsStreamable<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<T>())>>
    : std::true_type {};

// Values without operator<< (sp<T>, most enum classes) still compile, shown by a placeholder.
template <typename T>
decltype(auto) Printable(const T& v) {
    if constexpr (IsStreamable<const T&>::value) {
        return (v);
    } else {
        return "<unprintable>";
    }
}
// Null C strings print as "(null)" instead of crashing the stream.
inline const char* Printable(const char* v) {
    return v ? v : "(null)";
}
inline const char* Printable(char* v) {
    return v ? v : "(null)";
}
inline const char* Printable(std::nullptr_t) {
    return "nullptr";
}

}  // namespace check_detail

// The loop body runs at most once: if a test's aborter returns, execution goes on.
#define CHECK_OP(LHS, RHS, OP, NAME)                                                               \
    for (auto _values = ::android::base::MakeEagerEvaluator(LHS, RHS);                             \
         !_values.reported &&                                                                      \
         __builtin_expect(!::android::base::check_detail::Check##NAME(_values.lhs, _values.rhs),   \
                          0);                                                                      \
         _values.reported = true)                                                                  \
    ::android::base::LogMessage(__FILE__, __LINE__, ::android::base::FATAL, _LOG_TAG_INTERNAL, -1) \
                    .stream()                                                                      \
            << "Check failed: " << #LHS << " " << #OP << " " << #RHS << " (" #LHS "="              \
            << ::android::base::check_detail::Printable(_values.lhs) << ", " #RHS "="              \
            << ::android::base::check_detail::Printable(_values.rhs) << ") "

#define CHECK_EQ(x, y) CHECK_OP(x, y, ==, EQ)
#define CHECK_NE(x, y) CHECK_OP(x, y, !=, NE)
#define CHECK_LE(x, y) CHECK_OP(x, y, <=, LE)
#define CHECK_LT(x, y) CHECK_OP(x, y, <, LT)
#define CHECK_GE(x, y) CHECK_OP(x, y, >=, GE)
#define CHECK_GT(x, y) CHECK_OP(x, y, >, GT)

#define CHECK_STROP(s1, s2, sense)                                                  \
    (__builtin_expect((std::string(s1) == std::string(s2)) == (sense), 1)) ||       \
            ::android::base::LogMessage(__FILE__, __LINE__, ::android::base::FATAL, \
                                        _LOG_TAG_INTERNAL, -1)                      \
                            .stream()                                               \
                    << "Check failed: "                                             \
                    << "\"" << (s1) << "\"" << ((sense) ? " == " : " != ") << "\"" << (s2) << "\""

#define CHECK_STREQ(s1, s2) CHECK_STROP(s1, s2, true)
#define CHECK_STRNE(s1, s2) CHECK_STROP(s1, s2, false)

#ifndef NDEBUG
#define DCHECK(x) CHECK(x)
#define DCHECK_EQ(x, y) CHECK_EQ(x, y)
#define DCHECK_NE(x, y) CHECK_NE(x, y)
#define DCHECK_LE(x, y) CHECK_LE(x, y)
#define DCHECK_LT(x, y) CHECK_LT(x, y)
#define DCHECK_GE(x, y) CHECK_GE(x, y)
#define DCHECK_GT(x, y) CHECK_GT(x, y)
#else
#define DCHECK(x) \
    while (false) CHECK(x)
#define DCHECK_EQ(x, y) \
    while (false) CHECK_EQ(x, y)
#define DCHECK_NE(x, y) \
    while (false) CHECK_NE(x, y)
#define DCHECK_LE(x, y) \
    while (false) CHECK_LE(x, y)
#define DCHECK_LT(x, y) \
    while (false) CHECK_LT(x, y)
#define DCHECK_GE(x, y) \
    while (false) CHECK_GE(x, y)
#define DCHECK_GT(x, y) \
    while (false) CHECK_GT(x, y)
#endif

}  // namespace base
}  // namespace android
