// The service's operations dispatched inside one process: a parcel through the generated stub's
// onTransact and back, with DisplayConfig over the simulated backend as an in-process HAL. This is
// the cost of marshalling and of the service's own work, without any IPC.
#include <DisplayConfig.h>
#include <SimulatedDisplayBackend.h>
#include <android/binder_ibinder.h>
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "DisplayOutputManagerService.h"
#include "Latency.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace bench {
namespace {

using aidl::vendor::display::output::DisplayOutputManagerService;
using ::vendor::display::config::V1_0::IDisplayConfig;
using ::vendor::display::config::V1_0::implementation::DisplayConfig;

constexpr transaction_code_t kGetDisplayOutput = 2;
constexpr transaction_code_t kGetPixelFormat = 7;
constexpr transaction_code_t kGetCurDataspaceMode = 9;

struct InProcessSystem {
    InProcessSystem() {
        testsupport::ScopedEnv services("HOST_SERVICE_DIR", dir.path() + "/services");
        testsupport::ScopedEnv properties("HOST_PROPERTY_DIR", dir.path() + "/properties");
        composer::BackendConfig config;
        android::sp<composer::SimulatedDisplayBackend> backend(
                new composer::SimulatedDisplayBackend(config, nullptr));
        hal = android::sp<IDisplayConfig>(new DisplayConfig(backend));
        if (hal->registerAsService("default") != android::OK) return;
        service = ndk::SharedRefBase::make<DisplayOutputManagerService>();
        binder = service->asBinder();
    }

    testsupport::TempDir dir;
    android::sp<IDisplayConfig> hal;
    std::shared_ptr<DisplayOutputManagerService> service;
    ndk::SpAIBinder binder;
};

InProcessSystem* inProcessSystem() {
    static InProcessSystem system;
    return system.binder.get() != nullptr ? &system : nullptr;
}

// One transaction with a display argument, read back as a generated proxy would.
bool dispatch(AIBinder* binder, transaction_code_t code) {
    AParcel* in = nullptr;
    if (AIBinder_prepareTransaction(binder, &in) != STATUS_OK) return false;
    AParcel_writeInt32(in, 0);
    AParcel* out = nullptr;
    if (AIBinder_transact(binder, code, &in, &out, 0) != STATUS_OK) return false;
    ndk::ScopedAParcel reply(out);
    AStatus* status = nullptr;
    if (AParcel_readStatusHeader(reply.get(), &status) != STATUS_OK) return false;
    ndk::ScopedAStatus scoped(status);
    int32_t value = 0;
    return scoped.isOk() && AParcel_readInt32(reply.get(), &value) == STATUS_OK;
}

void runDispatch(benchmark::State& state, transaction_code_t code) {
    // The simulated backend logs each call; what is measured here is dispatch, not logging.
    int32_t oldPriority = __android_log_set_minimum_priority(ANDROID_LOG_ERROR);
    InProcessSystem* system = inProcessSystem();
    if (system == nullptr) {
        state.SkipWithError("the in-process service could not be built");
        return;
    }
    Latency latency;
    for (auto _ : state) {
        if (!timed(latency, [&] { return dispatch(system->binder.get(), code); })) {
            state.SkipWithError("a dispatch failed");
            break;
        }
    }
    latency.report(state);
    __android_log_set_minimum_priority(oldPriority);
}

void BM_InProcess_GetCurDataspaceMode(benchmark::State& state) {
    runDispatch(state, kGetCurDataspaceMode);
}
BENCHMARK(BM_InProcess_GetCurDataspaceMode)->UseRealTime()->Unit(benchmark::kNanosecond);

void BM_InProcess_GetPixelFormat(benchmark::State& state) {
    runDispatch(state, kGetPixelFormat);
}
BENCHMARK(BM_InProcess_GetPixelFormat)->UseRealTime()->Unit(benchmark::kNanosecond);

void BM_InProcess_GetDisplayOutput(benchmark::State& state) {
    runDispatch(state, kGetDisplayOutput);
}
BENCHMARK(BM_InProcess_GetDisplayOutput)->UseRealTime()->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace bench
