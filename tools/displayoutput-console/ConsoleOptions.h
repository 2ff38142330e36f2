#pragma once

#include <string>

namespace console {

// What the command line of displayoutput-console asks for.
struct ConsoleOptions {
    static constexpr int kDefaultWaitMs = 200;
    static constexpr int kMaxWaitMs = 60000;

    int port = 0;                 // 0: a free port the kernel picks
    std::string snapshotPath;     // the PNG that composer-host --snapshot keeps; empty: no picture
    std::string urlFile;          // where to write the URL once serving; empty: stdout only
    int waitMs = kDefaultWaitMs;  // how long a request waits for the service to appear
    bool help = false;

    // False with *error set on a bad flag or value.
    bool parse(int argc, const char* const* argv, std::string* error);

    static std::string usage();
};

}  // namespace console
