/*
 * Maps the ALOG and LOG_FATAL macro families onto the liblog functions. The logging macros join a
 * priority name to its ANDROID_ constant and call __android_log_print, while the fatal ones go to
 * __android_log_assert, which does not return. LOG_NDEBUG, taken from NDEBUG unless already set,
 * removes verbose logging and the debug-only fatal checks. LOG_TAG is expanded where a macro is
 * used, so a source file defines its own before including this header.
 */
#pragma once

#include <android/log.h>

#ifndef LOG_NDEBUG
#ifdef NDEBUG
#define LOG_NDEBUG 1
#else
#define LOG_NDEBUG 0
#endif
#endif

#ifndef LOG_TAG
// A null tag makes the logger use the process's default tag.
#define LOG_TAG NULL
#endif

#ifndef __predict_false
#define __predict_false(exp) __builtin_expect((exp) != 0, 0)
#endif

#define android_printLog(prio, tag, ...) __android_log_print(prio, tag, __VA_ARGS__)

#define LOG_PRI(priority, tag, ...) android_printLog(priority, tag, __VA_ARGS__)

// Takes the name without its prefix: LOG_DEBUG is pasted into ANDROID_LOG_DEBUG.
#define ALOG(priority, tag, ...) LOG_PRI(ANDROID_##priority, tag, __VA_ARGS__)

// Expands to a bare if, so the next statement is its body and a following else would bind to it.
#define IF_ALOG(priority, tag) \
    if (__android_log_is_loggable(ANDROID_##priority, tag, ANDROID_LOG_DEBUG))

#if LOG_NDEBUG
// The dead branch keeps the format and arguments compiled, so they are still type-checked, but
// they are not evaluated at run time.
#define ALOGV(...)                                                          \
    do {                                                                    \
        if (0) {                                                            \
            __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, __VA_ARGS__); \
        }                                                                   \
    } while (0)
#define ALOGV_IF(cond, ...)                                                 \
    do {                                                                    \
        if (0 && (cond)) {                                                  \
            __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, __VA_ARGS__); \
        }                                                                   \
    } while (0)
#else
#define ALOGV(...) ((void)ALOG(LOG_VERBOSE, LOG_TAG, __VA_ARGS__))
#define ALOGV_IF(cond, ...) \
    ((__predict_false(cond)) ? ((void)ALOG(LOG_VERBOSE, LOG_TAG, __VA_ARGS__)) : (void)0)
#endif

#define ALOGD(...) ((void)ALOG(LOG_DEBUG, LOG_TAG, __VA_ARGS__))
#define ALOGI(...) ((void)ALOG(LOG_INFO, LOG_TAG, __VA_ARGS__))
#define ALOGW(...) ((void)ALOG(LOG_WARN, LOG_TAG, __VA_ARGS__))
#define ALOGE(...) ((void)ALOG(LOG_ERROR, LOG_TAG, __VA_ARGS__))
// Logs at fatal priority only; the process goes on. LOG_ALWAYS_FATAL is the one that aborts.
#define ALOGF(...) ((void)ALOG(LOG_FATAL, LOG_TAG, __VA_ARGS__))

#define ALOGD_IF(cond, ...) \
    ((__predict_false(cond)) ? ((void)ALOG(LOG_DEBUG, LOG_TAG, __VA_ARGS__)) : (void)0)
#define ALOGI_IF(cond, ...) \
    ((__predict_false(cond)) ? ((void)ALOG(LOG_INFO, LOG_TAG, __VA_ARGS__)) : (void)0)
#define ALOGW_IF(cond, ...) \
    ((__predict_false(cond)) ? ((void)ALOG(LOG_WARN, LOG_TAG, __VA_ARGS__)) : (void)0)
#define ALOGE_IF(cond, ...) \
    ((__predict_false(cond)) ? ((void)ALOG(LOG_ERROR, LOG_TAG, __VA_ARGS__)) : (void)0)

// The message is optional: these pick the format when one is given and pass null otherwise.
#define __android_second(dummy, second, ...) second
#define __android_rest(first, ...) , ##__VA_ARGS__
// With no message the format is NULL and the assert falls back to the condition text. With ("bad
// %d", 5), the first helper yields "bad %d" and the second yields ", 5".
#define android_printAssert(cond, tag, ...) \
    __android_log_assert(cond, tag,         \
                         __android_second(0, ##__VA_ARGS__, NULL) __android_rest(__VA_ARGS__))

#define LOG_ALWAYS_FATAL_IF(cond, ...) \
    ((__predict_false(cond)) ? android_printAssert(#cond, LOG_TAG, ##__VA_ARGS__) : (void)0)
#define LOG_ALWAYS_FATAL(...) android_printAssert(NULL, LOG_TAG, ##__VA_ARGS__)

#if LOG_NDEBUG
// The condition is not evaluated here, so it must have no side effects that the program needs.
#define LOG_FATAL_IF(cond, ...) ((void)0)
#define LOG_FATAL(...) ((void)0)
#else
#define LOG_FATAL_IF(cond, ...) LOG_ALWAYS_FATAL_IF(cond, ##__VA_ARGS__)
#define LOG_FATAL(...) LOG_ALWAYS_FATAL(__VA_ARGS__)
#endif

// Fails when cond is false, and the negation shows in the default text: ALOG_ASSERT(x > 0) reports
// "Assertion failed: !(x > 0)".
#define ALOG_ASSERT(cond, ...) LOG_FATAL_IF(!(cond), ##__VA_ARGS__)
