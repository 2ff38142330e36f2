#include <android-base/unique_fd.h>
#include <android/log.h>
#include <dirent.h>
#include <fcntl.h>
#include <hostprops/PropertyStore.h>
#include <signal.h>
#include <sys/stat.h>
#include <trusteddir/TrustedDir.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "Utf8.h"

namespace hostprops {

namespace {

using android::base::unique_fd;

constexpr char kTempMarker[] = ".tmp.";

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// A listing of the directory behind dirFd, with its own descriptor.
DirPtr OpenListing(int dirFd) {
    unique_fd listFd(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listFd.ok()) return nullptr;
    DirPtr dir(fdopendir(listFd.get()));
    if (dir) listFd.release();
    return dir;
}

bool IsReadOnlyKey(std::string_view key) {
    return key.substr(0, 3) == "ro.";
}

size_t ValueLimit(std::string_view key) {
    return IsReadOnlyKey(key) ? PropertyStore::kMaxReadOnlyValueLength
                              : PropertyStore::kMaxValueLength;
}

// Shared places where each user gets a directory of their own, the user's runtime directory first.
std::string DefaultBase() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    return (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
}

std::vector<std::string> DefaultNames() {
    return {"displayoutput-" + std::to_string(getuid()), "properties"};
}

std::string DefaultDirectory() {
    std::string path = DefaultBase();
    for (const std::string& name : DefaultNames()) path += "/" + name;
    return path;
}

// Whether dirFd is still the trusted directory that path names: not removed, renamed, mounted
// over or replaced since it was opened.
bool StillAt(const std::string& path, int dirFd) {
    struct stat named {};
    struct stat open {};
    return lstat(path.c_str(), &named) == 0 && fstat(dirFd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino &&
           trusteddir::stillTrusted(dirFd);
}

// One line per refused directory and reason, however often the process asks for the store.
void ReportRefusal(const std::string& message) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert(message).second) return;
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "property store: %s", message.c_str());
}

// Temporary files are named ".<key>.tmp.<pid>.<n>". Keys never start with a dot, so these
// never collide with a key and readers never see them.
std::string TempName(const std::string& key) {
    static std::atomic<unsigned> counter{0};
    return "." + key + kTempMarker + std::to_string(getpid()) + "." +
           std::to_string(counter.fetch_add(1));
}

// The writer's pid in a temporary file's name, or -1 if the name is not one.
pid_t TempOwner(std::string_view name) {
    if (name.empty() || name[0] != '.') return -1;
    const size_t lastDot = name.rfind('.');
    if (lastDot == std::string_view::npos || lastDot == 0) return -1;
    const size_t pidDot = name.rfind('.', lastDot - 1);
    if (pidDot == std::string_view::npos || pidDot < 4) return -1;
    if (name.substr(pidDot - 4, 5) != kTempMarker) return -1;
    const std::string pidText(name.substr(pidDot + 1, lastDot - pidDot - 1));
    if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return static_cast<pid_t>(std::strtol(pidText.c_str(), nullptr, 10));
}

// Whether process pid runs no more: gone, or a zombie whose parent has not reaped it yet.
bool WriterIsGone(pid_t pid) {
    if (kill(pid, 0) == -1 && errno == ESRCH) return true;
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    unique_fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return false;
    char text[512];
    const ssize_t n = read(fd.get(), text, sizeof(text) - 1);
    if (n <= 0) return false;
    // "pid (comm) state ...": comm may hold anything, so the state follows the last ')'.
    const std::string_view stat(text, static_cast<size_t>(n));
    const size_t paren = stat.rfind(')');
    if (paren == std::string_view::npos || paren + 2 >= stat.size()) return false;
    const char state = stat[paren + 2];
    return state == 'Z' || state == 'X';
}

// Removes temporary files whose writer died before renaming them.
void RemoveStaleTemps(int dirFd) {
    DirPtr dir = OpenListing(dirFd);
    if (!dir) return;
    while (dirent* entry = readdir(dir.get())) {
        const pid_t owner = TempOwner(entry->d_name);
        if (owner > 0 && WriterIsGone(owner)) unlinkat(dirFd, entry->d_name, 0);
    }
}

// Cleans a directory on its first use in this process: what a killed writer left behind goes at the
// next start of any process that uses the store, with no directory scan on the write path. Until
// then readers never see it, since no key starts with a dot.
void RemoveStaleTempsOnce(const std::string& directory, int dirFd) {
    static std::mutex lock;
    static std::set<std::string> cleaned;
    std::lock_guard<std::mutex> guard(lock);
    if (!cleaned.insert(directory).second) return;
    RemoveStaleTemps(dirFd);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool EndsInNewline(std::string_view text) {
    return !text.empty() && text.back() == '\n';
}

// The value in a key's file, or none. Without a value, *error is 0 when there is none to find
// (absent, or an entry that holds no valid value) and the errno of the failure otherwise.
std::optional<std::string> ReadValue(int dirFd, const std::string& key, int* error) {
    *error = 0;
    // O_NONBLOCK: a FIFO planted under a key's name must not hang the reader. O_NOFOLLOW: a
    // symlink there is damage, never a way to another file.
    unique_fd fd(openat(dirFd, key.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.ok()) {
        // ELOOP is a symlink, ENXIO a socket: entries that hold no value.
        if (errno != ENOENT && errno != ELOOP && errno != ENXIO) *error = errno;
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        *error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // A value may be followed by one newline.
    const size_t limit = ValueLimit(key) + 1;
    if (static_cast<size_t>(st.st_size) > limit) return std::nullopt;

    std::string value(limit + 1, '\0');
    size_t got = 0;
    while (got < value.size()) {
        const ssize_t n = read(fd.get(), value.data() + got, value.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    value.resize(got);
    if (EndsInNewline(value)) value.pop_back();
    if (!PropertyStore::IsValidValue(key, value)) return std::nullopt;
    return value;
}

}  // namespace

// The store's directory, open for as long as any store object refers to it.
class PropertyStore::Directory {
  public:
    Directory(const std::string& path, unique_fd fd) : fd_(std::move(fd)) {
        RemoveStaleTempsOnce(path, fd_.get());
    }
    int fd() const { return fd_.get(); }

  private:
    unique_fd fd_;
};

PropertyStore::PropertyStore(std::string directory, std::shared_ptr<const Directory> open,
                             int openError)
    : directory_(std::move(directory)), open_(std::move(open)), openError_(openError) {}

PropertyStore::PropertyStore(std::string directory) : directory_(std::move(directory)) {
    std::string error;
    unique_fd fd(trusteddir::openTrustedDir(directory_, false, &error));
    if (!fd.ok()) {
        openError_ = errno;
        if (!directory_.empty()) ReportRefusal(error);
        return;
    }
    open_ = std::make_shared<const Directory>(directory_, std::move(fd));
}

PropertyStore PropertyStore::FromEnvironment() {
    const char* configured = getenv("HOST_PROPERTY_DIR");
    const bool useDefault = configured == nullptr || configured[0] == '\0';
    std::string path = useDefault ? DefaultDirectory() : std::string(configured);

    static std::mutex lock;
    static std::string cachedPath;
    static std::shared_ptr<const Directory> cached;
    std::lock_guard<std::mutex> guard(lock);
    if (cached && cachedPath == path && StillAt(path, cached->fd())) {
        return PropertyStore(std::move(path), cached, 0);
    }
    cached.reset();
    std::string error;
    unique_fd fd(useDefault ? trusteddir::openPrivateDefault(DefaultBase(), DefaultNames(), &error)
                            : trusteddir::openTrustedDir(path, true, &error));
    if (!fd.ok()) {
        const int code = errno;
        ReportRefusal(error);
        return PropertyStore(std::move(path), nullptr, code);
    }
    cached = std::make_shared<const Directory>(path, std::move(fd));
    cachedPath = path;
    return PropertyStore(std::move(path), cached, 0);
}

bool PropertyStore::IsValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyLength) return false;
    if (key.front() == '.' || key.back() == '.') return false;
    if (key.find("..") != std::string_view::npos) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == '@' || c == ':';
    });
}

bool PropertyStore::IsValidValue(std::string_view key, std::string_view value) {
    if (value.size() > ValueLimit(key)) return false;
    if (value.find('\0') != std::string_view::npos) return false;
    return IsValidUtf8(value);
}

const char* PropertyStore::Describe(Status status) {
    switch (status) {
        case Status::kOk:
            return "ok";
        case Status::kInvalidKey:
            return "invalid property name";
        case Status::kInvalidValue:
            return "invalid property value";
        case Status::kReadOnly:
            return "read-only property already set";
        case Status::kIoError:
            return "cannot write the property store";
    }
    return "unknown error";
}

std::optional<std::string> PropertyStore::get(const std::string& key) const {
    int error = 0;
    return get(key, &error);
}

std::optional<std::string> PropertyStore::get(const std::string& key, int* error) const {
    *error = 0;
    if (!IsValidKey(key)) return std::nullopt;
    if (!open_) {
        *error = openError_;
        return std::nullopt;
    }
    return ReadValue(open_->fd(), key, error);
}

PropertyStore::Status PropertyStore::set(const std::string& key, const std::string& value) const {
    if (!IsValidKey(key)) return Status::kInvalidKey;
    if (!IsValidValue(key, value)) return Status::kInvalidValue;
    if (!open_) {
        errno = openError_;
        return Status::kIoError;
    }
    const int dirFd = open_->fd();

    const bool readOnly = IsReadOnlyKey(key);
    struct stat st {};
    if (readOnly && fstatat(dirFd, key.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return Status::kReadOnly;
    }
    std::string temp;
    unique_fd fd;
    for (int attempt = 0; attempt < 16 && !fd.ok(); ++attempt) {
        temp = TempName(key);
        fd.reset(openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600));
        if (!fd.ok() && errno != EEXIST) return Status::kIoError;
    }
    if (!fd.ok()) return Status::kIoError;

    // Keeps the errno of the failure across the clean-up.
    const auto discard = [&] {
        const int cause = errno;
        unlinkat(dirFd, temp.c_str(), 0);
        errno = cause;
        return Status::kIoError;
    };
    // The newline that a reader takes away, so that a value ending in one reads back whole.
    const std::string content = EndsInNewline(value) ? value + "\n" : value;
    if (!WriteAll(fd.get(), content) || fsync(fd.get()) != 0) return discard();
    if (close(fd.release()) != 0) return discard();

    if (readOnly) {
        // link() fails if the key appeared meanwhile, so two racing writers cannot both win.
        const int linked = linkat(dirFd, temp.c_str(), dirFd, key.c_str(), 0);
        const int linkError = errno;
        unlinkat(dirFd, temp.c_str(), 0);
        errno = linkError;
        if (linked != 0) return linkError == EEXIST ? Status::kReadOnly : Status::kIoError;
    } else if (renameat(dirFd, temp.c_str(), dirFd, key.c_str()) != 0) {
        return discard();
    }
    // The rename itself must reach the disk before we report success.
    if (fsync(dirFd) != 0) return Status::kIoError;
    return Status::kOk;
}

std::vector<std::pair<std::string, std::string>> PropertyStore::list() const {
    std::vector<std::pair<std::string, std::string>> entries;
    if (!open_) return entries;
    DirPtr dir = OpenListing(open_->fd());
    if (!dir) return entries;
    while (dirent* entry = readdir(dir.get())) {
        const std::string key = entry->d_name;
        if (!IsValidKey(key)) continue;
        int error = 0;
        if (std::optional<std::string> value = ReadValue(open_->fd(), key, &error)) {
            entries.emplace_back(key, std::move(*value));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace hostprops
