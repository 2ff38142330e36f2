#include <android-base/logging.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "ConsoleOptions.h"
#include "ConsoleServer.h"
#include "ServiceSession.h"
#include "SnapshotFile.h"
#include "UrlFile.h"
#include "displayoutputctl/BinderTransport.h"
#include "displayoutputctl/HalDebugInfo.h"

namespace {

sigset_t terminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// SIGINT and SIGTERM stop the server, which lets main return. They are blocked before any other
// thread starts (the server starts some as it is made), so that all of them inherit the mask and
// only the thread returned takes the signal.
std::thread stopOnTermination(console::ConsoleServer& server) {
    const sigset_t signals = terminationSignals();
    return std::thread([&server, signals] {
        int signal = 0;
        if (sigwait(&signals, &signal) == 0) server.stop();
    });
}

}  // namespace

int main(int argc, char** argv) {
    android::base::InitLogging(argv);
    console::ConsoleOptions options;
    std::string error;
    if (!options.parse(argc, argv, &error)) {
        std::fprintf(stderr, "displayoutput-console: %s\n%s", error.c_str(),
                     console::ConsoleOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(console::ConsoleOptions::usage().c_str(), stdout);
        return 0;
    }
    // A browser that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    console::ServiceSession session(displayoutputctl::connectToService, options.waitMs,
                                    displayoutputctl::fetchHalDebugInfo);
    console::ConsoleServer server(session, console::SnapshotFile(options.snapshotPath));
    const int port = server.bind(options.port, &error);
    if (port < 0) {
        LOG(ERROR) << error;
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    if (!options.urlFile.empty() && !console::writeUrlFile(options.urlFile, url + "\n", &error)) {
        LOG(ERROR) << "Could not write the URL file: " << error;
        return 1;
    }
    std::thread signalThread = stopOnTermination(server);
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    LOG(INFO) << "Serving " << url
              << (options.snapshotPath.empty() ? " without a panel picture"
                                               : " with the panel picture " + options.snapshotPath);
    const bool served = server.serve();
    // Wakes the signal thread when serving ended for another reason; it then stops nothing.
    pthread_kill(signalThread.native_handle(), SIGTERM);
    signalThread.join();
    if (!served) {
        LOG(ERROR) << "Could not serve on " << url;
        return 1;
    }
    LOG(INFO) << "Stopped";
    return 0;
}
