#include "hostipc/Registry.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <trusteddir/TrustedDir.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "RegistryDir.h"

namespace hostipc {
namespace {

bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '@' || c == ':';
}

std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] == '/') ? value : "";
}

// The shared place for the per-user default: the user's runtime directory, else the temporary one.
std::string defaultBase() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        std::string base = absoluteVariable(variable);
        if (!base.empty()) return base;
    }
    return "/tmp";
}

bool configured() {
    const char* dir = std::getenv("HOST_SERVICE_DIR");
    return dir != nullptr && dir[0] != '\0';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The instance that socketName() turned into name, or nothing for a file it cannot have made.
bool instanceOfSocketName(const std::string& name, std::string* instance) {
    instance->clear();
    if (name == "%") return true;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            instance->push_back(name[i]);
            continue;
        }
        if (i + 2 >= name.size()) return false;
        const int high = hexValue(name[i + 1]);
        const int low = hexValue(name[i + 2]);
        if (high < 0 || low < 0) return false;
        instance->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return socketName(*instance) == name;
}

std::string defaultName() {
    return "host-services-" + std::to_string(getuid());
}

}  // namespace

void reportOnce(const std::string& message) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(message).second) std::fprintf(stderr, "hostipc: %s\n", message.c_str());
}

bool openRegistryDir(RegistryDir* out) {
    std::string error;
    out->path = registryDirPath();
    if (!configured()) {
        out->fd.reset(trusteddir::openPrivateDefault(defaultBase(), {defaultName()}, &error));
    } else {
        out->fd.reset(trusteddir::openTrustedDir(out->path, true, &error));
    }
    if (!out->fd.ok()) {
        const int code = errno;
        reportOnce(error);
        errno = code;
        return false;
    }
    struct stat st;
    if (fstat(out->fd.get(), &st) != 0) return false;
    out->owner = st.st_uid;
    return true;
}

std::string registryDirPath() {
    if (!configured()) return defaultBase() + "/" + defaultName();
    std::string dir(std::getenv("HOST_SERVICE_DIR"));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string registryDir() {
    RegistryDir dir;
    return openRegistryDir(&dir) ? dir.path : std::string();
}

std::string socketName(const std::string& instance) {
    // Plain characters stay readable; everything else, '%' itself and a leading dot (".", ".."
    // and hidden names) become %XX, so the mapping is one-to-one and never leaves the directory.
    static const char kHex[] = "0123456789ABCDEF";
    std::string name;
    name.reserve(instance.size() + 8);
    for (size_t i = 0; i < instance.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(instance[i]);
        if (isPlain(c) && !(i == 0 && c == '.')) {
            name.push_back(static_cast<char>(c));
        } else {
            name.push_back('%');
            name.push_back(kHex[c >> 4]);
            name.push_back(kHex[c & 0xF]);
        }
    }
    if (name.empty()) name = "%";  // no other name encodes to a lone '%'
    return name;
}

std::string socketPath(const std::string& instance) {
    std::string dir = registryDir();
    if (dir.empty()) return "";
    return dir + "/" + socketName(instance);
}

std::vector<std::string> registeredInstances() {
    std::vector<std::string> instances;
    RegistryDir dir;
    if (!openRegistryDir(&dir)) return instances;
    // The listing reads through a descriptor of its own: closedir() closes what it was given.
    const int listFd = ::openat(dir.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return instances;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return instances;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;  // ".", "..", the lock file
        struct stat st;
        if (::fstatat(dir.fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISSOCK(st.st_mode)) {
            continue;
        }
        std::string instance;
        if (instanceOfSocketName(name, &instance)) instances.push_back(std::move(instance));
    }
    ::closedir(listing);
    std::sort(instances.begin(), instances.end());
    return instances;
}

}  // namespace hostipc
