/*
 * Builds a private chain of client, relay, displayoutputd, relay and composer-host, sends each of
 * callRows() through it and turns the frames seen into a CallShape. The rerouting rests on
 * directories: client, service and HAL each have their own registry directory, and the relay
 * listens where one side looks and forwards to where the other side listens. measureAll() sets
 * this up and hands the rows to measureRow(), while measuredShape() triggers it on first use and
 * then only looks up results.
 */
#include "ShapeProbe.h"

#include <dirent.h>
#include <hostipc/Registry.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <chrono>
#include <cstring>
#include <map>

#include "Children.h"
#include "FrameRelay.h"
#include "ScopedEnv.h"
#include "SystemPaths.h"
#include "SystemUnderBench.h"
#include "TempDir.h"
#include "WaitUntil.h"

namespace bench {
namespace {

using aidl::vendor::display::output::IDisplayOutputManager;
using ::vendor::display::config::V1_0::IDisplayConfig;

// Every call is made this often; the last two must agree, the first may still set things up.
constexpr int kCallsPerRow = 3;

// A set error means the setup failed, and both maps are then empty. Otherwise each measured row
// files its id in exactly one of the maps.
struct Measured {
    std::string error;  // why nothing could be measured
    std::map<std::string, CallShape> shapes;
    std::map<std::string, std::string> errors;
};

// The override lasts only for this call: the path is computed before env is destroyed, so paths in
// several directories can be worked out one after another.
std::string socketPathIn(const std::string& dir, const std::string& instance) {
    testsupport::ScopedEnv env("HOST_SERVICE_DIR", dir);
    return hostipc::socketPath(instance);
}

// True if something accepts a connection at path; the connection is dropped again at once.
bool answers(const std::string& path) {
    sockaddr_un addr{};
    // The terminating NUL must fit too, so with Linux's 108-byte sun_path the longest accepted
    // path has 107 characters.
    if (path.size() >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    hostipc::UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    return fd.ok() && connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

// Each file of the property store by inode: a durable write replaces one.
std::map<std::string, ino_t> storeFiles(const std::string& dir) {
    std::map<std::string, ino_t> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) files[entry->d_name] = entry->d_ino;
        closedir(d);
    }
    return files;
}

// Makes the row's call kCallsPerRow times and files the last shape, or the first error met. An
// error ends only this row; the next ones are still measured.
void measureRow(const CallRow& row, const Endpoint& endpoint, FrameRelay& relay,
                const std::string& propertyDir, Measured* out) {
    // Drops frames left from connecting or from an earlier row that failed, so the first shape
    // holds this row's messages only.
    relay.takeFrames();
    std::string previous;
    std::optional<CallShape> shape;
    for (int i = 0; i < kCallsPerRow; ++i) {
        const auto filesBefore = storeFiles(propertyDir);
        if (!row.call(endpoint)) {
            out->errors[row.id] = "the call failed";
            return;
        }
        std::string error;
        shape = shapeOfFrames(relay.takeFrames(), &error);
        if (!shape) {
            out->errors[row.id] = error;
            return;
        }
        // A file added, removed or replaced under the same name makes the two maps differ. Content
        // rewritten in place keeps its inode and would not show.
        shape->durableWrite = storeFiles(propertyDir) != filesBefore;
        if (shape->durableWrite != row.durableWrite) {
            out->errors[row.id] = shape->durableWrite ? "the call stores a property"
                                                      : "the call stores no property";
            return;
        }
        const std::string described = shape->describe();
        // With three calls, i = 2 is compared with i = 1; the description from i = 0 has been
        // overwritten by then and may differ.
        if (i == kCallsPerRow - 1 && described != previous) {
            out->errors[row.id] =
                    "the call's messages differ between calls: " + previous + " / " + described;
            return;
        }
        previous = described;
    }
    out->shapes[row.id] = *shape;
}

// Locals are destroyed in reverse order, so the order of declaration matters: the client handles
// go first, then displayoutputd, composer-host, the relay and last the directories they all use.
Measured measureAll() {
    Measured out;
    testsupport::TempDir root;
    const std::string clientDir = root.path() + "/c";
    const std::string serviceDir = root.path() + "/s";
    const std::string halDir = root.path() + "/h";
    const std::string propertyDir = root.path() + "/p";
    for (const std::string& dir : {clientDir, serviceDir, halDir, propertyDir}) {
        // An empty root path means there is no temporary directory; without this check the paths
        // would be /c, /s, /h and /p.
        if (root.path().empty() || mkdir(dir.c_str(), 0700) != 0) {
            out.error = "no directories for the probe";
            return out;
        }
    }
    const std::string serviceInstance = std::string(IDisplayOutputManager::descriptor) + "/default";
    const std::string halInstance = std::string(IDisplayConfig::descriptor) + "/default";
    // The HAL's real socket, behind the relay, so that polling it below adds no frames to the
    // relay's record.
    const std::string halPath = socketPathIn(halDir, halInstance);

    FrameRelay relay;
    // Added in the order of kClientLink and kHalLink.
    if (!relay.addLink(socketPathIn(clientDir, serviceInstance),
                       socketPathIn(serviceDir, serviceInstance)) ||
        !relay.addLink(socketPathIn(serviceDir, halInstance), halPath) || !relay.start()) {
        out.error = "the relay could not listen (socket paths too long?)";
        return out;
    }
    auto composer = spawn({kComposerHostPath}, -1,
                          {"HOST_SERVICE_DIR=" + halDir, "HOST_PROPERTY_DIR=" + propertyDir});
    // displayoutputd reaches its HAL once, at start, so the HAL must answer first.
    if (composer == nullptr ||
        !testsupport::waitUntil([&] { return answers(halPath); }, std::chrono::seconds(20),
                                std::chrono::milliseconds(1))) {
        out.error = "composer-host did not start";
        return out;
    }
    auto service = spawn({kDisplayoutputdPath}, -1,
                         {"HOST_SERVICE_DIR=" + serviceDir, "HOST_PROPERTY_DIR=" + propertyDir,
                          "HOST_HIDL_WAIT_MS=10000"});
    // Must be set before connect() below looks up the instance, so that this process finds the
    // relay's socket and not the service's own. displayoutputd was given serviceDir explicitly and
    // is not affected.
    testsupport::ScopedEnv clientEnv("HOST_SERVICE_DIR", clientDir);
    ndk::SpAIBinder binder;
    if (service == nullptr || !testsupport::waitUntil(
                                      [&] {
                                          // Kept outside the lambda so that the binder from the
                                          // successful attempt is the one the rows use.
                                          binder = SystemUnderBench::connect();
                                          return binder.get() != nullptr;
                                      },
                                      std::chrono::seconds(20), std::chrono::milliseconds(1))) {
        out.error = "displayoutputd did not answer through the relay";
        return out;
    }
    std::shared_ptr<IDisplayOutputManager> manager = IDisplayOutputManager::fromBinder(binder);
    const Endpoint endpoint{binder.get(), manager.get()};
    for (const CallRow& row : callRows()) measureRow(row, endpoint, relay, propertyDir, &out);
    return out;
}

}  // namespace

const CallShape* measuredShape(const CallRow& row, std::string* error) {
    // Initialised once, by the first caller, and never changed afterwards. A failed setup is
    // therefore not retried, and returned pointers into the map stay valid while the program runs.
    static const Measured measured = measureAll();
    if (!measured.error.empty()) {
        *error = measured.error;
        return nullptr;
    }
    auto it = measured.shapes.find(row.id);
    if (it != measured.shapes.end()) return &it->second;
    auto failed = measured.errors.find(row.id);
    *error = failed != measured.errors.end() ? failed->second : "not measured";
    return nullptr;
}

}  // namespace bench
