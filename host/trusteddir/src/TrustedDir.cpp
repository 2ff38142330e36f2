/*
 * Opens directories one component at a time, relative to the descriptor of the one before, and
 * judges owner and mode on the open descriptor, so the directory checked is the one returned.
 * openTrustedDir walks the parents and leaves the last component to openTrustedChild, which also
 * creates what is missing. openPrivateDefault sends each of its names through openTrustedChild and
 * then narrows the mode. Failures pass through refuse, which sets the message, errno and the -1
 * result together.
 */
#include "trusteddir/TrustedDir.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace trusteddir {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Owns one descriptor and closes it on scope exit, so the early returns below do not leak. Copying
// is deleted because two owners would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return mFd; }
    // Hands the descriptor to the caller; the destructor then finds -1 and leaves it open.
    int release() {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }
    void reset(int fd) {
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
    }

  private:
    int mFd;
};

std::string octal(mode_t mode) {
    char text[8];
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so
    // 041777 prints as 1777. Four digits and the terminator fit in text.
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool writableByOthers(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why a directory cannot be trusted to hold our files, or empty when it can.
std::string distrust(const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return "it is not a directory";
    const uid_t self = geteuid();
    // Root gets no exception here, unlike in distrustAsParent: a root-owned directory is refused
    // unless the process itself runs as root.
    if (st.st_uid != self) {
        return "it is owned by uid " + std::to_string(st.st_uid) + ", not by this user (uid " +
               std::to_string(self) + ")";
    }
    if (writableByOthers(st)) {
        return "it is writable by group or others (mode " + octal(st.st_mode) + ")";
    }
    return "";
}

// Why a directory cannot be trusted to create ours in, or empty when it can. A sticky directory
// keeps others from removing or renaming what we create, so a shared one like /tmp will do.
std::string distrustAsParent(const struct stat& st) {
    const uid_t self = geteuid();
    if (st.st_uid != self && st.st_uid != 0) {
        return "it is owned by uid " + std::to_string(st.st_uid) + ", neither this user (uid " +
               std::to_string(self) + ") nor root";
    }
    // A root-owned parent with mode 1777 passes, while 0777 or 0775 is refused.
    if (writableByOthers(st) && (st.st_mode & S_ISVTX) == 0) {
        return "it is writable by group or others and not sticky (mode " + octal(st.st_mode) + ")";
    }
    return "";
}

int refuse(std::string* error, int code, std::string message) {
    *error = std::move(message);
    // Set last, so that the string work before it cannot overwrite the value the caller reads.
    errno = code;
    return -1;
}

std::string join(const std::string& dir, const std::string& name) {
    // Avoids a double slash: "/" and "a" give "/a", while "/tmp" and "a" give "/tmp/a".
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Says why `name` in dirFd could not be opened as a directory.
int refuseOpen(std::string* error, int dirFd, const std::string& path, const std::string& name,
               int code) {
    struct stat st {};
    // This look at the entry only sharpens the message, and it may change errno, which is why the
    // original code arrives as a parameter. If it fails, the plain message below is used.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            return refuse(error, ELOOP, "refusing " + path + ": it is a symlink");
        }
        if (!S_ISDIR(st.st_mode)) {
            return refuse(error, ENOTDIR, "refusing " + path + ": it is not a directory");
        }
    }
    return refuse(error, code, "cannot open " + path + ": " + std::strerror(code));
}

}  // namespace

int openTrustedChild(int dirFd, const std::string& dirPath, const std::string& name, bool create,
                     std::string* error) {
    const std::string path = join(dirPath, name);
    Fd fd(openat(dirFd, name.c_str(), kDirFlags | O_NOFOLLOW));
    // Only a missing entry leads to creation. Other errors, such as a symlink met with O_NOFOLLOW,
    // skip this block with errno intact for refuseOpen.
    if (fd.get() < 0 && errno == ENOENT && create) {
        struct stat parent {};
        if (fstat(dirFd, &parent) != 0) {
            const int code = errno;
            return refuse(error, code, "cannot inspect " + dirPath + ": " + std::strerror(code));
        }
        // The parent is judged only when something must be made in it; a child that already exists
        // is judged on its own.
        const std::string reason = distrustAsParent(parent);
        if (!reason.empty()) {
            return refuse(error, EACCES,
                          "refusing to create " + path + " in " + dirPath + ": " + reason);
        }
        // EEXIST is tolerated because another process may create the entry between the open above
        // and this call.
        if (mkdirat(dirFd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            const int code = errno;
            return refuse(error, code, "cannot create " + path + ": " + std::strerror(code));
        }
        // Whoever made it, it is checked below like any directory that was already there.
        fd.reset(openat(dirFd, name.c_str(), kDirFlags | O_NOFOLLOW));
    }
    if (fd.get() < 0) return refuseOpen(error, dirFd, path, name, errno);

    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        const int code = errno;
        return refuse(error, code, "cannot inspect " + path + ": " + std::strerror(code));
    }
    const std::string reason = distrust(st);
    if (!reason.empty()) return refuse(error, EACCES, "refusing " + path + ": " + reason);
    return fd.release();
}

int openTrustedDir(const std::string& path, bool create, std::string* error) {
    if (path.empty()) return refuse(error, EINVAL, "no directory given");
    std::vector<std::string> names;
    // Splits on slashes and drops empty and "." parts, so "/a//./b/" gives a and b. A ".." is kept
    // and walked like other names. The loop ends because start becomes path.size() + 1 after the
    // last part.
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".") names.push_back(name);
        start = slash + 1;
    }
    const bool absolute = path[0] == '/';
    std::string walked = absolute ? "/" : ".";
    Fd dir(::open(walked.c_str(), kDirFlags));
    if (dir.get() < 0) {
        const int code = errno;
        return refuse(error, code, "cannot open " + walked + ": " + std::strerror(code));
    }
    // Paths such as "/" or "./" have no component left to walk, so the starting directory itself
    // gets the check.
    if (names.empty()) {
        struct stat st {};
        const std::string reason =
                fstat(dir.get(), &st) == 0 ? distrust(st) : std::string(std::strerror(errno));
        if (!reason.empty()) return refuse(error, EACCES, "refusing " + walked + ": " + reason);
        return dir.release();
    }

    // Stops before the last name, which must go through openTrustedChild for the full check.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        // The parents the user named may go through symlinks; the ones made here never do.
        Fd next(openat(dir.get(), names[i].c_str(), kDirFlags));
        if (next.get() < 0 && errno == ENOENT && create) {
            next.reset(openTrustedChild(dir.get(), walked, names[i], true, error));
            // openTrustedChild has already filled in *error.
            if (next.get() < 0) return -1;
        }
        if (next.get() < 0) {
            return refuseOpen(error, dir.get(), join(walked, names[i]), names[i], errno);
        }
        walked = join(walked, names[i]);
        // The child was opened through the old descriptor, so that one can be closed only now.
        dir.reset(next.release());
    }
    return openTrustedChild(dir.get(), walked, names.back(), create, error);
}

bool stillTrusted(int dirFd) {
    struct stat st {};
    // A removed directory that is still held open passes fstat, but its link count is 0.
    return fstat(dirFd, &st) == 0 && st.st_nlink > 0 && distrust(st).empty();
}

int openPrivateDefault(const std::string& base, const std::vector<std::string>& names,
                       std::string* error) {
    // The base may be a symlink or shared; it is judged as a parent only when the first name has
    // to be created.
    Fd dir(::open(base.c_str(), kDirFlags));
    if (dir.get() < 0) {
        const int code = errno;
        return refuse(error, code, "cannot open " + base + ": " + std::strerror(code));
    }
    std::string walked = base;
    for (const std::string& name : names) {
        Fd next(openTrustedChild(dir.get(), walked, name, true, error));
        if (next.get() < 0) return -1;
        walked = join(walked, name);
        struct stat st {};
        // The trust check allows modes such as 0755, whose group and other bits (055) lead to the
        // fchmod here. The owner was already verified, so the change is permitted.
        if (fstat(next.get(), &st) != 0 ||
            ((st.st_mode & 077) != 0 && fchmod(next.get(), 0700) != 0)) {
            const int code = errno;
            return refuse(error, code, "cannot make " + walked + " private: " + std::strerror(code));
        }
        dir.reset(next.release());
    }
    return dir.release();
}

}  // namespace trusteddir
