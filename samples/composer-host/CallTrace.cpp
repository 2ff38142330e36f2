// Logs each backend call with its result through liblog and, once openFile has succeeded, appends
// the call without its result to a file. openFile publishes the descriptor through an atomic flag,
// so record skips the mutex while there is no file; with one, the mutex keeps lines of concurrent
// calls apart.
#define LOG_TAG "SimulatedDisplay"

#include "CallTrace.h"

#include <android/log.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace composer {

CallTrace::CallTrace()
    : mLogged(__android_log_is_loggable(ANDROID_LOG_DEBUG, LOG_TAG, ANDROID_LOG_DEBUG) != 0) {}

bool CallTrace::openFile(const std::string& path, std::string* error) {
    ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!fd.ok()) {
        *error = "cannot open trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard<std::mutex> lock(mLock);
    mFile = std::move(fd);
    mFileOpen.store(true, std::memory_order_release);
    return true;
}

void CallTrace::record(const std::string& call, int result) {
    if (mLogged) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s -> %d", call.c_str(), result);
    if (!mFileOpen.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mLock);
    if (!mFile.ok()) return;
    const std::string line = call + "\n";
    // One write per line on an O_APPEND descriptor: a reader sees whole lines, in call order.
    size_t written = 0;
    // A short write resumes at the first unwritten byte and EINTR is retried; any other failure
    // drops the rest of the line without telling the caller.
    while (written < line.size()) {
        const ssize_t n = ::write(mFile.get(), line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

// format("op", {0, -3}) gives "op 0 -3"; an empty list gives the name alone.
std::string CallTrace::format(const char* name, std::initializer_list<long long> args) {
    std::string line = name;
    for (const long long arg : args) {
        line += ' ';
        line += std::to_string(arg);
    }
    return line;
}

}  // namespace composer
