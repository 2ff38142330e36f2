// Sends arbitrary transactions to DisplayOutputManagerService over the host transport, as any
// process could: any code (low, user, meta, past the last), any flags, the interface token only
// sometimes, well-typed or random arguments, truncated or padded parcels and random descriptors.
// Three services run: a TV platform and a non-TV one over a simulated display backend, and one
// without a HAL. After each input every service still answers a well-formed call, and no
// descriptor that came with an input stays open.
#include <DisplayConfig.h>
#include <SimulatedDisplayBackend.h>
#include <aidl/vendor/display/output/IDisplayOutputManagerDescription.h>
#include <android-base/properties.h>
#include <android/binder_manager.h>
#include <android/binder_parcel.h>
#include <android/binder_process.h>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DisplayOutputManagerService.h"
#include "FuzzEnv.h"
#include "binder_host/ParcelMessage.h"
#include "hostipc/Client.h"

namespace {

using aidl::vendor::display::output::DisplayOutputManagerService;
using Description = aidl::vendor::display::output::IDisplayOutputManagerDescription;
using AidlType = Description::AidlType;
using hostipc::Message;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::implementation::DisplayConfig;

// The order matters: services are registered by position, so entry i names element i of
// Harness::services, with the TV platform first and the service without a HAL last.
const std::string kInstances[] = {std::string(Description::kDescriptor) + "/tv",
                                  std::string(Description::kDescriptor) + "/default",
                                  std::string(Description::kDescriptor) + "/nohal"};
constexpr uint32_t kGetCurDataspaceMode = 9;
// Codes beyond the interface's own that the runtime or other interfaces use.
constexpr uint32_t kSpecialCodes[] = {0,          43,         0x00ffffff, 0x00fffffe, 0x01000000,
                                      0x5f504e47, 0x5f4e5446, 0x5f444d50, 0x5f434d44, 0xffffffff};

// State built once at initialization and reused by every input. Element i of clients is connected
// to element i of services, and the shared pointers keep both alive between inputs.
struct Harness {
    std::vector<std::shared_ptr<DisplayOutputManagerService>> services;
    std::vector<std::shared_ptr<hostipc::Client>> clients;
};

Harness& harness() {
    static Harness h;
    return h;
}

// Aborts instead of using assert, so it also acts in builds that define NDEBUG, and libFuzzer
// saves the input that led here.
void check(bool ok) {
    if (!ok) std::abort();
}

// The environment variable is process-wide, so it is switched to the platform's own store only
// around the construction and then set back. All calls come before the serving thread starts, so
// no other call is served while the variable points elsewhere. With empty characteristics, the
// service is built on the common store and no property is set.
std::shared_ptr<DisplayOutputManagerService> makeService(const std::string& characteristics) {
    if (!characteristics.empty()) {
        // ro. keys are write-once, so each platform gets a store of its own while it is built.
        std::string dir = fuzz::propertyDir() + "/" + characteristics;
        setenv("HOST_PROPERTY_DIR", dir.c_str(), 1);
        check(android::base::SetProperty("ro.build.characteristics", characteristics));
    }
    auto service = ndk::SharedRefBase::make<DisplayOutputManagerService>();
    setenv("HOST_PROPERTY_DIR", fuzz::propertyDir().c_str(), 1);
    return service;
}

// Seven of ten picks write the right descriptor, so most requests get past the token check. Once
// the input has run out, the provider returns the lowest value of a range, 0 here, and no token is
// written.
void writeToken(AParcel* parcel, FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            break;  // none
        case 1: {
            std::string wrong = in.ConsumeRandomLengthString(64);
            AParcel_writeString(parcel, wrong.c_str(), static_cast<int32_t>(wrong.size()));
            break;
        }
        case 2:
            // A null string is written with length -1, which differs from an empty string of
            // length 0.
            AParcel_writeString(parcel, nullptr, -1);
            break;
        default:
            AParcel_writeString(parcel, Description::kDescriptor,
                                static_cast<int32_t>(std::strlen(Description::kDescriptor)));
    }
}

void writeFd(AParcel* parcel, FuzzedDataProvider& in) {
    int fd = -1;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            break;
        case 1:
            fd = ::eventfd(0, EFD_CLOEXEC);
            break;
        default:
            break;  // a null descriptor
    }
    AParcel_writeParcelFileDescriptor(parcel, fd);
    // Writing does not take ownership of fd, so the local descriptor is closed here. Left open, it
    // would raise the count above the baseline and look like a leak in the service.
    if (fd >= 0) ::close(fd);
}

void writeValue(AParcel* parcel, AidlType type, FuzzedDataProvider& in) {
    switch (type) {
        case AidlType::kBoolean:
            AParcel_writeBool(parcel, in.ConsumeBool());
            break;
        case AidlType::kInt:
            // Small displays and values mostly, so that the HAL calls meet real state.
            AParcel_writeInt32(parcel, in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-2, 16)
                                                        : in.ConsumeIntegral<int32_t>());
            break;
        case AidlType::kIntArray: {
            std::vector<int32_t> values(in.ConsumeIntegralInRange<size_t>(0, 8));
            for (auto& v : values) v = in.ConsumeIntegral<int32_t>();
            AParcel_writeInt32Array(parcel, values.data(), static_cast<int32_t>(values.size()));
            break;
        }
        case AidlType::kString: {
            std::string s = in.ConsumeRandomLengthString(64);
            AParcel_writeString(parcel, s.c_str(), static_cast<int32_t>(s.size()));
            break;
        }
        case AidlType::kVoid:
            break;
    }
}

// Anything at all: values of any type, lying array lengths, descriptors.
void writeJunk(AParcel* parcel, FuzzedDataProvider& in) {
    size_t items = in.ConsumeIntegralInRange<size_t>(0, 6);
    // The loop also stops when the input is used up, so fewer values than items may be written.
    for (size_t i = 0; i < items && in.remaining_bytes() > 0; ++i) {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0:
                writeValue(parcel, AidlType::kInt, in);
                break;
            case 1:
                writeValue(parcel, AidlType::kIntArray, in);
                break;
            case 2:
                writeValue(parcel, AidlType::kString, in);
                break;
            case 3:
                // A lone integer where a reader may expect an array or string length: 0x7fffffff
                // announces about two billion elements that do not follow, and -1 stands for a
                // null array.
                AParcel_writeInt32(parcel, in.ConsumeIntegralInRange<int32_t>(-2, 0x7fffffff));
                break;
            case 4:
                writeFd(parcel, in);
                break;
            default:
                AParcel_writeInt64(parcel, in.ConsumeIntegral<int64_t>());
        }
    }
}

// Four of six picks fall on the interface's own codes, which start at 1. The other two take a
// listed special code or any 32-bit value.
uint32_t pickCode(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return in.PickValueInArray(kSpecialCodes);
        case 1:
            return in.ConsumeIntegral<uint32_t>();
        default:
            return in.ConsumeIntegralInRange<uint32_t>(1, Description::kOperationCount);
    }
}

Message buildRequest(FuzzedDataProvider& in) {
    const uint32_t code = pickCode(in);
    const uint32_t flags =
            in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegral<uint32_t>() : 0;
    ndk::ScopedAParcel parcel(AParcel_create());
    writeToken(parcel.get(), in);
    // The range test comes first because it guards the table lookup below. A code in range gets
    // arguments of the declared types three times in four, and junk otherwise.
    const bool typed = code >= 1 && code <= Description::kOperationCount &&
                       in.ConsumeIntegralInRange<int>(0, 3) != 0;
    if (typed) {
        // Codes count from 1 and the table from 0, so code 9 uses entry 8.
        const auto& op = Description::kOperations[code - 1];
        for (size_t i = 0; i < op.parameterCount; ++i)
            writeValue(parcel.get(), op.parameters[i].type, in);
        // One time in eight, more values follow a complete argument list, to see how the service
        // treats trailing data.
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) writeJunk(parcel.get(), in);
    } else {
        writeJunk(parcel.get(), in);
    }
    // The parcel must be complete by now, since its content becomes the message here. Only the
    // code is passed along, so the flags are set on the message afterwards.
    Message request = binder_host::takeRequest(parcel.get(), code);
    request.flags = flags;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            // Cuts at any byte, so the data can end inside a 4-byte word. The upper bound is the
            // full size, which leaves the request whole.
            request.data.resize(in.ConsumeIntegralInRange<size_t>(0, request.data.size()));
            break;
        case 1: {
            std::string tail = in.ConsumeRandomLengthString(64);
            request.data.insert(request.data.end(), tail.begin(), tail.end());
            break;
        }
        default:
            break;
    }
    // A descriptor the parcel does not mention.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
        request.fds.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    return request;
}

// getDisplayOutputCurDataspaceMode(0) as a client's proxy sends it, answered with an OK status.
void checkServes(hostipc::Client& client) {
    ndk::ScopedAParcel parcel(AParcel_create());
    AParcel_writeString(parcel.get(), Description::kDescriptor,
                        static_cast<int32_t>(std::strlen(Description::kDescriptor)));
    AParcel_writeInt32(parcel.get(), 0);
    Message request = binder_host::takeRequest(parcel.get(), kGetCurDataspaceMode);
    Message reply;
    // Success has two layers: the transport result and reply status here, then the AIDL status
    // header read from the reply's parcel. The value comes after that header, so it is read last,
    // and any value is accepted.
    check(client.transact(request, &reply) == 0 && reply.status == 0);
    ndk::ScopedAParcel answer(AParcel_create());
    binder_host::takeReply(std::move(reply), answer.get());
    AStatus* status = nullptr;
    check(AParcel_readStatusHeader(answer.get(), &status) == STATUS_OK);
    // Takes ownership of the status just read and deletes it when the function returns.
    ndk::ScopedAStatus scoped(status);
    int32_t value = 0;
    check(scoped.isOk() && AParcel_readInt32(answer.get(), &value) == STATUS_OK);
}

}  // namespace

// The order of steps matters. The host directories come first because registration and properties
// use them, then the service without a HAL, then the HAL, then the two services that should find
// it. Clients connect once the services are registered and a thread is serving them, and each has
// to answer a call before fuzzing begins.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpHostEnvironment();
    Harness& h = harness();
    // Built before the HAL is registered, so it runs without a HAL client.
    auto noHal = makeService("");

    composer::BackendConfig config;
    config.displays = 4;
    android::sp<composer::SimulatedDisplayBackend> backend(
            new composer::SimulatedDisplayBackend(config, nullptr));
    // Static, so that the HAL object outlives this function and stays available to the services
    // for the whole run.
    static android::sp<IDisplayConfig> hal(new DisplayConfig(backend));
    check(hal->registerAsService("default") == android::OK);

    h.services = {makeService("tv"), makeService("phone"), noHal};
    // No extra pool threads: the single thread that joins below serves the calls, as the main
    // thread does in the real service process.
    ABinderProcess_setThreadPoolMaxThreadCount(0);
    for (size_t i = 0; i < h.services.size(); ++i) {
        check(AServiceManager_addService(h.services[i]->asBinder().get(), kInstances[i].c_str()) ==
              STATUS_OK);
    }
    // Joining does not return while the pool serves, so it gets a detached thread and this one can
    // go back to libFuzzer.
    std::thread([] { ABinderProcess_joinThreadPool(); }).detach();
    for (const auto& instance : kInstances) {
        auto client = hostipc::Client::connect(instance);
        check(client != nullptr);
        checkServes(*client);
        h.clients.push_back(client);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Harness& h = harness();
    // Counted anew for each input, with the three client connections already open, so they are
    // part of the baseline.
    const int baselineFds = fuzz::openFdCount();
    while (in.remaining_bytes() > 0) {
        // Picking the client consumes input, so each round shortens what remains and the loop
        // ends.
        hostipc::Client& client = *h.clients[in.ConsumeIntegralInRange<size_t>(0, 2)];
        Message request = buildRequest(in);
        Message reply;
        // Any answer is fine, a transport error included; only the service's survival matters.
        client.transact(request, &reply);
    }
    // All three are checked, even those that this input never addressed, because they share one
    // process and one serving thread.
    for (const auto& client : h.clients) checkServes(*client);
    // No allowance above the baseline: every descriptor sent with the requests has to be closed
    // before the wait times out.
    fuzz::expectFdCountAtMost(baselineFds);
    return 0;
}
