/*
 * Starts the two processes of a test system and waits until each shows a sign of life: the
 * composer by creating its trace file, the service by answering a real call. Starting the service
 * polls connectService(), and traceLines() reads the trace of the latest composer start.
 */
#include "RunningSystem.h"

#include <android/binder_manager.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "RobustnessPaths.h"
#include "WaitUntil.h"

namespace robustness {

const std::string& serviceInstance() {
    static const std::string instance = std::string(IDisplayOutputManager::descriptor) + "/default";
    return instance;
}

std::shared_ptr<IDisplayOutputManager> connectService() {
    auto service = IDisplayOutputManager::fromBinder(
            ndk::SpAIBinder(AServiceManager_checkService(serviceInstance().c_str())));
    int32_t mode = 0;
    // A name in the registry does not prove that the process behind it serves, so one cheap getter
    // must succeed before the client is handed out.
    if (service == nullptr || !service->getDisplayOutputCurDataspaceMode(0, &mode).isOk()) {
        return nullptr;
    }
    return service;
}

bool RunningSystem::startComposer(const std::vector<std::string>& flags) {
    // Each start gets its own file, trace-1.txt and then trace-2.txt, so the wait below cannot be
    // satisfied by a file left from an earlier start.
    mTracePath = mDirs.root() + "/trace-" + std::to_string(++mComposerStarts) + ".txt";
    std::vector<std::string> args = {"--trace", mTracePath};
    args.insert(args.end(), flags.begin(), flags.end());
    mComposer = std::make_unique<testsupport::ChildProcess>(kComposerHostPath, args);
    // Its trace file is created before it registers, and it registers before serving.
    return mComposer->started() &&
           testsupport::waitUntil([&] { return std::ifstream(mTracePath).good(); });
}

bool RunningSystem::startService(const std::vector<std::string>& extraEnv) {
    // displayoutputd waits for the HAL as on a device where the composer may come up later.
    std::vector<std::string> env = {"HOST_HIDL_WAIT_MS=10000"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // The new process object is built before the assignment destroys the old one; call
    // stopService() first where the two must not overlap.
    mService = std::make_unique<testsupport::ChildProcess>(kDisplayoutputdPath,
                                                           std::vector<std::string>{}, env);
    return mService->started() && testsupport::waitUntil([] { return connectService() != nullptr; },
                                                         std::chrono::seconds(20));
}

std::vector<std::string> RunningSystem::traceLines() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(mTracePath));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // For "VmRSS:   1234 kB" strtol starts after the six-character prefix, skips the blanks
        // and stops at " kB", giving 1234.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace robustness
