/*
 * Starts and stops the two server processes and finds out when each is ready by probing it as a
 * client would. Both starts follow one path: kill the old process, spawn a new one on the shared
 * directories, then poll until it is ready or has exited. The composer's trace file is kept across
 * restarts, so startComposer notes its length to tell new lines from old. On destruction the
 * members go in reverse order: client, service and composer first, the directories they use last.
 */
#include "RunningSystem.h"

#include <android-base/properties.h>
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <cstddef>
#include <sstream>

#include "WaitUntil.h"

namespace testsupport {

namespace {

using ::aidl::vendor::display::output::IDisplayOutputManager;
using ::vendor::display::config::V1_0::IDisplayConfig;

// A client of the registered service if it answers a call now, else null.
std::shared_ptr<IDisplayOutputManager> answeringClient() {
    ::ndk::SpAIBinder binder(AServiceManager_checkService(RunningSystem::serviceInstance().c_str()));
    if (binder.get() == nullptr) return nullptr;
    std::shared_ptr<IDisplayOutputManager> client = IDisplayOutputManager::fromBinder(binder);
    // Having a binder does not yet show that the service answers, so a call is made as proof.
    int32_t version = 0;
    if (client == nullptr || !client->getInterfaceVersion(&version).isOk()) return nullptr;
    return client;
}

std::string stderrOf(const char* name, const ChildProcess* process) {
    return std::string(name) + " stderr:\n" +
           (process != nullptr ? process->stderrText() : "(not started)\n");
}

}  // namespace

const std::string& RunningSystem::serviceInstance() {
    static const std::string instance = std::string(IDisplayOutputManager::descriptor) + "/default";
    return instance;
}

bool RunningSystem::setProperty(const std::string& name, const std::string& value) {
    // Without the directories the store was never exported, so ok() keeps the write from going
    // elsewhere.
    return ok() && ::android::base::SetProperty(name, value);
}

bool RunningSystem::start(const std::vector<std::string>& composerFlags) {
    // The order matters because the service looks for its HAL only at start; if the composer
    // fails, the service is not started.
    return startComposer(composerFlags) && startService();
}

bool RunningSystem::startComposer(const std::vector<std::string>& flags) {
    stopComposer();
    if (!ok()) return false;
    // The previous composer is reaped, so all its lines are in.
    composerTraceStart_ = traceLines().size();
    std::vector<std::string> args = {"--trace", tracePath_};
    args.insert(args.end(), flags.begin(), flags.end());
    composer_ = std::make_unique<ChildProcess>(COMPOSER_HOST_PATH, args, environment());
    const auto registered = [] { return IDisplayConfig::getService("default") != nullptr; };
    // The wait also ends when the composer exits, so an early death does not cost the full
    // timeout.
    waitUntil([&] { return registered() || !composer_->running(); }, kStartTimeout);
    // The wait may have ended for either reason, so both are checked again. An instance registered
    // by another process does not count for a composer that died.
    return composer_->running() && registered();
}

bool RunningSystem::startService(const std::vector<std::string>& extraEnv) {
    stopService();
    if (!ok()) return false;
    service_ = spawnService(extraEnv);
    // A service that died will not answer: stop waiting then.
    waitUntil([&] { return (client_ = answeringClient()) != nullptr || !service_->running(); },
              kStartTimeout);
    return client_ != nullptr;
}

std::unique_ptr<ChildProcess> RunningSystem::spawnService(
        const std::vector<std::string>& extraEnv) const {
    std::vector<std::string> env = environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return std::make_unique<ChildProcess>(DISPLAYOUTPUTD_PATH, std::vector<std::string>{}, env);
}

void RunningSystem::stopComposer() {
    composer_.reset();
}

void RunningSystem::stopService() {
    // Dropped with the process, so client() does not hand out a proxy for a killed service.
    client_.reset();
    service_.reset();
}

std::shared_ptr<IDisplayOutputManager> RunningSystem::connect(
        std::chrono::milliseconds timeout) const {
    std::shared_ptr<IDisplayOutputManager> client;
    // Each probe overwrites client, so it is null after a timeout. With a zero timeout waitUntil
    // probes at most twice and does not pause.
    waitUntil([&] { return (client = answeringClient()) != nullptr; }, timeout);
    return client;
}

std::vector<std::string> RunningSystem::traceLines() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(tracePath_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> RunningSystem::traceLinesSinceComposerStart() const {
    const std::vector<std::string> lines = traceLines();
    // With 5 lines before the last start and 8 now, indexes 5 to 7 are returned; with no new line,
    // or an unreadable file, the result is empty.
    if (composerTraceStart_ >= lines.size()) return {};
    return std::vector<std::string>(
            lines.begin() + static_cast<std::ptrdiff_t>(composerTraceStart_), lines.end());
}

std::string RunningSystem::diagnostics() const {
    return stderrOf("composer-host", composer_.get()) + "\n" +
           stderrOf("displayoutputd", service_.get());
}

}  // namespace testsupport
