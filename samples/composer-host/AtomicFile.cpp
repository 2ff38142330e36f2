/*
 * Writes a buffer to a temporary file beside the target and swaps it in with a rename.
 * replaceFileAtomically gets an empty file from createExclusive, fills it with writeAll, then
 * syncs, closes and renames it, in that order. A failure after creation removes the temporary.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ScopedFd.h"

namespace composer {

namespace {

// Reads errno, so it must run before a cleanup call such as unlink can change it.
std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

ScopedFd createExclusive(const std::string& temp, std::string* error) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    ScopedFd fd(::open(temp.c_str(), kFlags, 0644));
    if (fd.ok() || errno != EEXIST) {
        if (!fd.ok()) *error = failure("cannot create", temp);
        return fd;
    }
    struct stat st {};
    if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        *error = "refusing to write through " + temp + ": it is not a regular file of ours";
        return ScopedFd();
    }
    // Unlinking never follows a symlink, should one have taken the file's place since lstat.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        *error = failure("cannot remove stale", temp);
        return ScopedFd();
    }
    // Still exclusive: if something has reappeared under the name, this fails instead of opening
    // it.
    fd.reset(::open(temp.c_str(), kFlags, 0644));
    if (!fd.ok()) *error = failure("cannot create", temp);
    return fd;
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

bool replaceFileAtomically(const std::string& path, const void* data, size_t size,
                           std::string* error) {
    const std::string temp = path + ".tmp";
    ScopedFd fd = createExclusive(temp, error);
    if (!fd.ok()) return false;
    // Syncing before the rename keeps a crash from leaving the final name on incomplete data.
    if (!writeAll(fd.get(), data, size) || ::fsync(fd.get()) != 0) {
        *error = failure("cannot write", temp);
        ::unlink(temp.c_str());
        return false;
    }
    fd.reset();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        *error = failure("cannot rename " + temp + " to", path);
        ::unlink(temp.c_str());
        return false;
    }
    const std::string directory = directoryOf(path);
    ScopedFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the new file is already in place.
    if (dir.ok()) ::fsync(dir.get());
    return true;
}

}  // namespace composer
