/*
 * Gives the fuzzers private host directories and a check for leaked descriptors. Setup has to run
 * first, because the path accessors dereference a pointer that only setup assigns. The leak check
 * polls a count taken from /proc/self/fd and, if the limit is still exceeded at the timeout,
 * prints what is open and aborts.
 */
#include "FuzzEnv.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace fuzz {
namespace {

// Lives until exit, when its destructor removes both directories.
testsupport::ScopedHostDirs* gDirs = nullptr;

}  // namespace

void setUpHostEnvironment() {
    static testsupport::ScopedHostDirs dirs;
    if (!dirs.ok()) std::abort();
    gDirs = &dirs;
    // Millions of inputs: DEBUG lines would cost more than the code under test.
    setenv("ANDROID_LOG_TAGS", "*:e", 0);
}

const std::string& propertyDir() {
    return gDirs->propertyDir();
}

const std::string& serviceDir() {
    return gDirs->serviceDir();
}

int openFdCount() {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        auto target = std::filesystem::read_symlink(entry.path(), error);
        // An entry whose link cannot be read is skipped, for instance a descriptor that another
        // thread closed after it was listed.
        if (!error && target.native().rfind("pipe:", 0) != 0) ++count;
    }
    return count - 1;  // the listing's own descriptor
}

void expectFdCountAtMost(int limit, std::chrono::milliseconds timeout) {
    if (!testsupport::waitUntil([limit] { return openFdCount() <= limit; }, timeout,
                                std::chrono::milliseconds(1))) {
        printOpenFds();
        std::abort();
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
