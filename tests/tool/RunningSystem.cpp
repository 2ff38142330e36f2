/*
 * Brings up composer-host and then displayoutputd on one temporary directory, and runs
 * displayoutputctl against the pair. The variables from environment() go to setprop, to both
 * daemons and to the tool, which is how they all find the same services and properties. start()
 * makes the two directories, sets the TV property if asked, waits for a socket from the composer
 * and then for a successful version call. It has to succeed before tool() has a service to talk
 * to.
 */
#include "RunningSystem.h"

#include <sys/stat.h>

#include <filesystem>

namespace tooltest {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

// A directory that cannot be read counts as one without a socket, because ec takes the error
// instead of an exception.
bool hasSocket(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.is_socket(ec)) return true;
    }
    return false;
}

}  // namespace

Result runTool(const std::vector<std::string>& args, const EnvChanges& env,
               const std::string& input) {
    std::vector<std::string> argv = {DISPLAYOUTPUTCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env, input);
}

EnvChanges RunningSystem::environment() const {
    return {{"HOST_SERVICE_DIR", mDir.path() + "/services"},
            {"HOST_PROPERTY_DIR", mDir.path() + "/properties"},
            {"HOST_HIDL_WAIT_MS", "0"}};
}

bool RunningSystem::start(Platform platform, std::string* error) {
    const EnvChanges env = environment();
    for (const auto& [key, value] : env) {
        // The wait time is a number, not a path, so it is left out. mkdir also fails on an
        // existing directory, so a second start() on the same object returns false here.
        if (key != "HOST_HIDL_WAIT_MS" && mkdir(value->c_str(), 0700) != 0) {
            *error = "cannot make " + *value;
            return false;
        }
    }
    if (platform == Platform::Tv) {
        Result set = run({SETPROP_PATH, "ro.build.characteristics", "tv"}, env);
        if (set.status != 0) {
            *error = "setprop failed: " + set.err;
            return false;
        }
    }
    mComposer = Subprocess::start({COMPOSER_HOST_PATH}, env);
    const std::string services = mDir.path() + "/services";
    // The registry is fresh: the first socket in it is the composer's IDisplayConfig.
    if (!mComposer ||
        !waitUntil([&] { return hasSocket(services) || !mComposer->running(); }, kStartTimeout) ||
        !mComposer->running()) {
        *error = "composer-host did not register: " + (mComposer ? mComposer->err() : "");
        return false;
    }
    mService = Subprocess::start({DISPLAYOUTPUTD_PATH}, env);
    bool answered = false;
    waitUntil(
            [&] {
                answered = tool({"--wait-ms", "0", "version"}).status == 0;
                return answered || !mService->running();
            },
            kStartTimeout);
    if (!answered) {
        *error = "displayoutputd did not answer: " + mService->err();
        return false;
    }
    return true;
}

Result RunningSystem::tool(const std::vector<std::string>& args, const std::string& input) const {
    return runTool(args, environment(), input);
}

}  // namespace tooltest
