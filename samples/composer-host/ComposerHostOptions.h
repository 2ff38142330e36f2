#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "BackendConfig.h"
#include "BackendFaults.h"

namespace composer {

// What the command line of composer-host asks for.
struct ComposerHostOptions {
    static constexpr size_t kMaxThreads = 16;

    BackendConfig config;
    BackendFaults faults;
    std::string tracePath;
    std::string snapshotPath;
    std::string instance = "default";
    size_t threads = 4;
    // The lowest priority logged (an android_LogPriority); unset keeps liblog's default, which
    // shows every DEBUG line and leaves ANDROID_LOG_TAGS alone to filter.
    std::optional<int> logLevel;
    bool help = false;

    // Parses argv: --config FILE is applied first, then the other flags in order, so flags override
    // the file. False with *error set on a bad flag, value or configuration.
    bool parse(int argc, const char* const* argv, std::string* error);

    static std::string usage();
    // The one line that follows an error: where the flags are explained.
    static std::string hint();
};

}  // namespace composer
