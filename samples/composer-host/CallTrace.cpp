// Writes backend calls to two independent sinks, the Android log and an optional trace file.
// openFile vets the directory and the file before it publishes the descriptor under the lock;
// record then appends lines through it. An atomic flag lets record skip the lock while no file is
// open.
#define LOG_TAG "SimulatedDisplay"

#include "CallTrace.h"

#include <android/log.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <trusteddir/TrustedDir.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace composer {

// The last argument is the level assumed when none is configured, so DEBUG lines are on by
// default.
CallTrace::CallTrace()
    : mLogged(__android_log_is_loggable(ANDROID_LOG_DEBUG, LOG_TAG, ANDROID_LOG_DEBUG) != 0) {}

bool CallTrace::openFile(const std::string& path, std::string* error) {
    // "/tmp/t.log" splits into "/tmp" and "t.log", "/t.log" into "/" and "t.log", and a bare
    // "t.log" is looked up in ".".
    const auto slash = path.rfind('/');
    const std::string dirPath =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string reason;
    ScopedFd dir(trusteddir::openTrustedDir(dirPath, false, &reason));
    if (!dir.ok()) {
        *error = "cannot open trace file " + path + ": " + reason;
        return false;
    }
    // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader for ever.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Opened relative to the directory descriptor just checked, so the check and the open concern
    // the same directory.
    ScopedFd fd(::openat(dir.get(), name.c_str(), kFlags, 0600));
    if (!fd.ok()) {
        if (errno == ELOOP) {
            *error = "refusing trace file " + path + ": it is a symlink";
        } else if (errno == ENXIO) {
            // A FIFO or socket nobody reads.
            *error = "refusing trace file " + path + ": it is not a regular file";
        } else {
            *error = "cannot open trace file " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    struct stat st {};
    // Asks the open descriptor, not the path; a FIFO that has a reader opens without error and is
    // turned away here.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "refusing trace file " + path + ": it is not a regular file";
        return false;
    }
    // Writes to a regular file never wait anyway; the flag is dropped so none can be cut short.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // F_SETFL replaces the status flags as a whole, so the current ones are read first to keep
    // O_APPEND.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = "cannot open trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard<std::mutex> lock(mLock);
    mFile = std::move(fd);
    // Set after the descriptor is in place; the release store pairs with the acquire load in
    // record() and wanted().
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
    while (written < line.size()) {
        // Resumes after a short write; the lock is held throughout, so another thread's line
        // cannot land in between.
        const ssize_t n = ::write(mFile.get(), line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

// For example, format("setDisplayArgs", {0, 3, 50, 0}) gives "setDisplayArgs 0 3 50 0"; an empty
// list gives the name alone.
std::string CallTrace::format(const char* name, std::initializer_list<long long> args) {
    std::string line = name;
    for (const long long arg : args) {
        line += ' ';
        line += std::to_string(arg);
    }
    return line;
}

}  // namespace composer
