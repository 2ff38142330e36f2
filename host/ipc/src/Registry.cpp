#include "hostipc/Registry.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace hostipc {
namespace {

bool isPlain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '@' || c == ':';
}

// Creates `path` and its missing parents with mode 0700.
bool makeDirs(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string defaultDirPath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    return base + "/host-services-" + std::to_string(getuid());
}

bool configured() {
    const char* dir = std::getenv("HOST_SERVICE_DIR");
    return dir != nullptr && dir[0] != '\0';
}

// $HOST_SERVICE_DIR without trailing slashes; empty when it is unset.
std::string configuredDirPath() {
    if (!configured()) return "";
    std::string dir(std::getenv("HOST_SERVICE_DIR"));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The default directory is shared by name with every user of the machine, so it is used only
// when it is a real directory of ours that nobody else can enter.
std::string privateDefaultDir() {
    const std::string dir = defaultDirPath();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        std::fprintf(stderr, "hostipc: %s is not a private directory of this user\n", dir.c_str());
        return "";
    }
    if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) return "";
    return dir;
}

}  // namespace

std::string registryDir() {
    if (!configured()) return privateDefaultDir();
    const std::string dir = configuredDirPath();
    return makeDirs(dir) ? dir : std::string();
}

std::string registryDirPath() {
    return configured() ? configuredDirPath() : defaultDirPath();
}

std::string socketPath(const std::string& instance) {
    std::string dir = registryDir();
    if (dir.empty()) return "";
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
    return dir + "/" + name;
}

}  // namespace hostipc
