#include "FuzzEnv.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fuzz {
namespace {

std::string gPropertyDir;
std::string gServiceDir;

std::string makeTempDir(const char* what) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-" + what + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void removeDirs() {
    std::error_code ignored;
    std::filesystem::remove_all(gPropertyDir, ignored);
    std::filesystem::remove_all(gServiceDir, ignored);
}

}  // namespace

void setUpHostEnvironment() {
    gPropertyDir = makeTempDir("props");
    gServiceDir = makeTempDir("services");
    setenv("HOST_PROPERTY_DIR", gPropertyDir.c_str(), 1);
    setenv("HOST_SERVICE_DIR", gServiceDir.c_str(), 1);
    setenv("HOST_HIDL_WAIT_MS", "0", 1);
    // Millions of inputs: DEBUG lines would cost more than the code under test.
    setenv("ANDROID_LOG_TAGS", "*:e", 0);
    std::atexit(removeDirs);
}

const std::string& propertyDir() {
    return gPropertyDir;
}

const std::string& serviceDir() {
    return gServiceDir;
}

int openFdCount() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.native().rfind("pipe:", 0) != 0) ++count;
    }
    return count - 1;  // the listing's own descriptor
}

void expectFdCountAtMost(int limit, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (openFdCount() > limit) {
        if (std::chrono::steady_clock::now() > deadline) {
            printOpenFds();
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void printOpenFds() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        auto target = std::filesystem::read_symlink(entry.path(), error);
        std::fprintf(stderr, "open fd %s -> %s\n", entry.path().filename().c_str(), target.c_str());
    }
}

}  // namespace fuzz
