#include <android-base/unique_fd.h>
#include <dirent.h>
#include <fcntl.h>
#include <hostprops/PropertyStore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "PrivateDir.h"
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

std::string DefaultDirectory() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const std::string base = (runtime != nullptr && runtime[0] == '/') ? runtime : "/tmp";
    const std::string user = base + "/displayoutput-" + std::to_string(getuid());
    std::string dir = user + "/properties";
    if (!EnsurePrivateDir(user) || !EnsurePrivateDir(dir)) return std::string();
    return dir;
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

// Removes temporary files whose writer died before renaming them.
void RemoveStaleTemps(int dirFd) {
    DirPtr dir = OpenListing(dirFd);
    if (!dir) return;
    while (dirent* entry = readdir(dir.get())) {
        const pid_t owner = TempOwner(entry->d_name);
        if (owner <= 0) continue;
        if (kill(owner, 0) == -1 && errno == ESRCH) unlinkat(dirFd, entry->d_name, 0);
    }
}

// Cleans a directory on its first use in this process: what a killed writer left behind goes at the
// next start of any process that uses the store, with no directory scan on the write path. Until
// then readers never see it, since no key starts with a dot.
void RemoveStaleTempsOnce(const std::string& directory) {
    if (directory.empty()) return;
    static std::mutex lock;
    static std::set<std::string> cleaned;
    std::lock_guard<std::mutex> guard(lock);
    if (!cleaned.insert(directory).second) return;
    unique_fd dirFd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.ok()) RemoveStaleTemps(dirFd.get());
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::optional<std::string> ReadValue(int dirFd, const std::string& key) {
    // O_NONBLOCK: a FIFO planted under a key's name must not hang the reader.
    unique_fd fd(openat(dirFd, key.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.ok()) return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const size_t limit = ValueLimit(key);
    if (static_cast<size_t>(st.st_size) > limit) return std::nullopt;

    std::string value(limit + 1, '\0');
    size_t got = 0;
    while (got < value.size()) {
        const ssize_t n = read(fd.get(), value.data() + got, value.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    value.resize(got);
    if (!PropertyStore::IsValidValue(key, value)) return std::nullopt;
    return value;
}

}  // namespace

PropertyStore::PropertyStore(std::string directory) : directory_(std::move(directory)) {
    RemoveStaleTempsOnce(directory_);
}

PropertyStore PropertyStore::FromEnvironment() {
    const char* dir = getenv("HOST_PROPERTY_DIR");
    if (dir != nullptr && dir[0] != '\0') {
        MakeDirs(dir);
        return PropertyStore(dir);
    }
    return PropertyStore(DefaultDirectory());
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
    if (!IsValidKey(key) || directory_.empty()) return std::nullopt;
    unique_fd dirFd(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.ok()) return std::nullopt;
    return ReadValue(dirFd.get(), key);
}

PropertyStore::Status PropertyStore::set(const std::string& key, const std::string& value) const {
    if (!IsValidKey(key)) return Status::kInvalidKey;
    if (!IsValidValue(key, value)) return Status::kInvalidValue;
    if (directory_.empty()) return Status::kIoError;
    unique_fd dirFd(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.ok()) return Status::kIoError;

    const bool readOnly = IsReadOnlyKey(key);
    struct stat st {};
    if (readOnly && fstatat(dirFd.get(), key.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return Status::kReadOnly;
    }
    std::string temp;
    unique_fd fd;
    for (int attempt = 0; attempt < 16 && !fd.ok(); ++attempt) {
        temp = TempName(key);
        fd.reset(openat(dirFd.get(), temp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.ok() && errno != EEXIST) return Status::kIoError;
    }
    if (!fd.ok()) return Status::kIoError;

    const auto discard = [&] {
        unlinkat(dirFd.get(), temp.c_str(), 0);
        return Status::kIoError;
    };
    if (!WriteAll(fd.get(), value) || fsync(fd.get()) != 0) return discard();
    if (close(fd.release()) != 0) return discard();

    if (readOnly) {
        // link() fails if the key appeared meanwhile, so two racing writers cannot both win.
        const int linked = linkat(dirFd.get(), temp.c_str(), dirFd.get(), key.c_str(), 0);
        const int linkError = errno;
        unlinkat(dirFd.get(), temp.c_str(), 0);
        if (linked != 0) return linkError == EEXIST ? Status::kReadOnly : Status::kIoError;
    } else if (renameat(dirFd.get(), temp.c_str(), dirFd.get(), key.c_str()) != 0) {
        return discard();
    }
    // The rename itself must reach the disk before we report success.
    if (fsync(dirFd.get()) != 0) return Status::kIoError;
    return Status::kOk;
}

std::vector<std::pair<std::string, std::string>> PropertyStore::list() const {
    std::vector<std::pair<std::string, std::string>> entries;
    if (directory_.empty()) return entries;
    unique_fd dirFd(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.ok()) return entries;
    DirPtr dir = OpenListing(dirFd.get());
    if (!dir) return entries;
    while (dirent* entry = readdir(dir.get())) {
        const std::string key = entry->d_name;
        if (!IsValidKey(key)) continue;
        if (std::optional<std::string> value = ReadValue(dirFd.get(), key)) {
            entries.emplace_back(key, std::move(*value));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace hostprops
