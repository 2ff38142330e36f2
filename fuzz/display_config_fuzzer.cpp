// Feeds arbitrary transactions to the generated IDisplayConfig stub in process, driving
// DisplayConfig over the simulated display backend: any code (the 37 methods, the IBase meta
// codes, others), the interface token only sometimes, argument words that are mostly small (so
// lists and strings get plausible lengths) and random descriptors. After each input the stub
// still answers a well-formed call, and no descriptor is left open beyond the one e-ink buffer
// that the backend keeps by design.
#include <DisplayConfig.h>
#include <SimulatedDisplayBackend.h>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <hidl/HidlHostCodec.h>
#include <hidl/HidlHostProxy.h>
#include <unistd.h>
#include <vendor/display/config/1.0/BnHwDisplayConfig.h>

#include <cstdlib>
#include <memory>

#include "FuzzEnv.h"
#include "hostipc/Message.h"

namespace {

using android::hardware::details::HostReader;
using android::hardware::details::HostWriter;
using hostipc::Message;
using ::vendor::display::config::V1_0::BnHwDisplayConfig;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::implementation::DisplayConfig;

constexpr uint32_t kMethodCount = 37;
constexpr uint32_t kGetDisplayPortType = 2;
constexpr uint32_t kMetaCodes[] = {0x0f504e47, 0x0f43484e, 0x0f445343, 0x0f535953,
                                   0x0f494e54, 0x0f524546, 0x0f444247, 0x0f485348,
                                   0,          38,         0xffffffff, 0x00ffffff};

std::unique_ptr<BnHwDisplayConfig> gStub;
int gBaselineFds = -1;

void check(bool ok) {
    if (!ok) std::abort();
}

Message buildRequest(FuzzedDataProvider& in) {
    HostWriter writer;
    uint32_t code;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            code = in.PickValueInArray(kMetaCodes);
            break;
        case 1:
            code = in.ConsumeIntegral<uint32_t>();
            break;
        default:
            code = in.ConsumeIntegralInRange<uint32_t>(1, kMethodCount);
    }
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            break;
        case 1:
            writer.writeInterfaceToken(android::hidl::base::V1_0::IBase::descriptor);
            break;
        case 2:
            writer.writeInterfaceToken(in.ConsumeRandomLengthString(48).c_str());
            break;
        default:
            writer.writeInterfaceToken(IDisplayConfig::descriptor);
    }
    size_t words = in.ConsumeIntegralInRange<size_t>(0, 12);
    for (size_t i = 0; i < words && in.remaining_bytes() > 0; ++i) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
            case 0:
                writer.writeInt32(in.ConsumeIntegral<int32_t>());
                break;
            case 1: {
                std::string bytes = in.ConsumeRandomLengthString(32);
                writer.writeRaw(bytes.data(), bytes.size());
                break;
            }
            case 2: {
                int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
                writer.writeFd(fd);
                if (fd >= 0) ::close(fd);
                break;
            }
            default:
                writer.writeInt32(in.ConsumeIntegralInRange<int32_t>(-1, 16));
        }
    }
    Message request;
    writer.moveTo(&request);
    request.code = code;
    request.flags = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegral<uint32_t>() : 0;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0 && !request.data.empty()) {
        request.data.resize(in.ConsumeIntegralInRange<size_t>(0, request.data.size() - 1));
    }
    return request;
}

// getDisplayPortType(0) as the generated proxy sends it: answered with an OK status.
void checkServes() {
    HostWriter writer;
    writer.writeInterfaceToken(IDisplayConfig::descriptor);
    writer.writeInt32(0);
    Message request;
    writer.moveTo(&request);
    request.code = kGetDisplayPortType;
    Message reply;
    gStub->onTransact(request, &reply);
    check(reply.status == 0);
    HostReader reader(reply);
    int32_t exception = -1;
    check(reader.readInt32(&exception) == android::OK && exception == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::setUpHostEnvironment();
    composer::BackendConfig config;
    config.displays = 3;
    android::sp<composer::SimulatedDisplayBackend> backend(
            new composer::SimulatedDisplayBackend(config, nullptr));
    gStub = std::make_unique<BnHwDisplayConfig>(
            android::sp<IDisplayConfig>(new DisplayConfig(backend)));
    checkServes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (gBaselineFds < 0) gBaselineFds = fuzz::openFdCount();
    while (in.remaining_bytes() > 0) {
        Message request = buildRequest(in);
        Message reply;
        gStub->onTransact(request, &reply);
    }
    checkServes();
    // setEinkBufferFd keeps its own duplicate of the latest buffer: one descriptor at most.
    fuzz::expectFdCountAtMost(gBaselineFds + 1);
    return 0;
}
