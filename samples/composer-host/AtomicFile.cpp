#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ScopedFd.h"

namespace composer {

namespace {

// Enough tries that a directory full of planted names is the only way to run out.
constexpr int kTemporaryAttempts = 64;

// Reads errno, so it must run before a cleanup call such as unlink can change it.
std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// ".name.XXXXXX" with six random letters and digits: nobody can tell the next name ahead of time.
std::string temporaryName(const std::string& name) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) {
        // The counter and clock still make a name that O_EXCL checks; it is only less secret.
        static unsigned counter = 0;
        const auto seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (size_t i = 0; i < sizeof(random); ++i) random[i] = (seed >> (i * 5)) & 0xff;
    }
    std::string result = "." + name + ".";
    for (const unsigned char byte : random) result += kAlphabet[byte % (sizeof(kAlphabet) - 1)];
    return result;
}

ScopedFd createTemporary(int dirFd, const std::string& dirPath, const std::string& name,
                         std::string* temp, std::string* error) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        *temp = temporaryName(name);
        ScopedFd fd(::openat(dirFd, temp->c_str(), kFlags, 0644));
        if (fd.ok()) return fd;
        if (errno != EEXIST) break;
    }
    *error = failure("cannot create a temporary file for", join(dirPath, name));
    return ScopedFd();
}

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        // Treating a zero-byte write as failure keeps the loop from spinning without progress.
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool replaceFileAtomically(int dirFd, const std::string& dirPath, const std::string& name,
                           const void* data, size_t size, std::string* error) {
    std::string temp;
    ScopedFd fd = createTemporary(dirFd, dirPath, name, &temp, error);
    if (!fd.ok()) return false;
    if (!writeAll(fd.get(), data, size) || ::fsync(fd.get()) != 0) {
        *error = failure("cannot write", join(dirPath, temp));
        ::unlinkat(dirFd, temp.c_str(), 0);
        return false;
    }
    fd.reset();
    if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        *error = failure("cannot rename " + join(dirPath, temp) + " to", join(dirPath, name));
        ::unlinkat(dirFd, temp.c_str(), 0);
        return false;
    }
    ::fsync(dirFd);
    return true;
}

}  // namespace composer
