/*
 * Turns the command line into a running display service: the parsed options give a trace, a
 * simulated backend and, if asked for, a snapshot writer that redraws when the backend reports a
 * change. The backend is then wrapped with the chosen faults, registered over HIDL and served
 * until a signal ends the process. A bad command line exits with 2, help with 0, and a failure at
 * startup with 1.
 */
#include <DisplayConfig.h>
#include <android-base/logging.h>
#include <android/log.h>
#include <hidl/HidlTransportSupport.h>
#include <pthread.h>
#include <utils/StrongPointer.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "BackendFaults.h"
#include "CallTrace.h"
#include "ComposerHostOptions.h"
#include "PanelSnapshotWriter.h"
#include "SimulatedDisplayBackend.h"

using ::android::sp;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::implementation::DisplayConfig;

namespace {

// SIGINT and SIGTERM still end the process by that signal, but only once a snapshot being
// written is complete. Call before any other thread starts, so that all of them inherit the mask.
void finishSnapshotOnTermination(std::shared_ptr<composer::PanelSnapshotWriter> writer) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // The signals stay blocked, so sigwait takes them in an ordinary thread, where stop() may lock
    // or wait as a signal handler could not.
    std::thread([writer = std::move(writer), signals] {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) return;
        writer->stop();
        // Both steps must precede raise: the default action makes the signal fatal, and while it
        // is still blocked it would only stay pending.
        std::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        std::raise(signal);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    android::base::InitLogging(argv);

    composer::ComposerHostOptions options;
    std::string error;
    if (!options.parse(argc, argv, &error)) {
        std::fprintf(stderr, "composer-host: %s\ncomposer-host: %s\n", error.c_str(),
                     composer::ComposerHostOptions::hint().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(composer::ComposerHostOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.logLevel) __android_log_set_minimum_priority(*options.logLevel);

    auto trace = std::make_shared<composer::CallTrace>();
    if (!options.tracePath.empty() && !trace->openFile(options.tracePath, &error)) {
        LOG(ERROR) << error;
        return 1;
    }
    sp<composer::SimulatedDisplayBackend> backend(
            new composer::SimulatedDisplayBackend(options.config, trace));

    std::shared_ptr<composer::PanelSnapshotWriter> snapshot;
    if (!options.snapshotPath.empty()) {
        snapshot = std::make_shared<composer::PanelSnapshotWriter>(
                options.snapshotPath, [backend] { return backend->panelState(0); });
        // A first picture is written before anything is served, so an unusable path ends the start
        // with 1.
        if (!snapshot->writeNow(&error)) {
            LOG(ERROR) << "Could not write the snapshot: " << error;
            return 1;
        }
        finishSnapshotOnTermination(snapshot);
        // The writer's callback holds the backend, so a shared pointer here would close an
        // ownership cycle; the raw one stays valid while main holds snapshot.
        backend->setStateListener([writer = snapshot.get()] { writer->stateChanged(); });
        snapshot->start();
    }

    // The true counts the main thread, which joins below, among options.threads.
    android::hardware::configureRpcThreadpool(options.threads, true);
    sp<IDisplayConfig> service(new DisplayConfig(composer::withFaults(backend, options.faults)));
    if (service->registerAsService(options.instance) != android::OK) {
        LOG(ERROR) << "Could not register IDisplayConfig/" << options.instance;
        return 1;
    }
    LOG(INFO) << "Serving IDisplayConfig/" << options.instance << " on " << options.threads
              << " threads";
    android::hardware::joinRpcThreadpool();
    // Joining normally never returns, so getting here counts as failure.
    return 1;
}
