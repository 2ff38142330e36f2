// A HAL call whose transport fails ends the service process, whichever way the service handles
// the call's result: reading its value, dropping a callback call's result, or dropping the result
// of a start-up restore call. Each HAL call of each operation is made to fail in turn.
#include <android-base/properties.h>
#include <android/binder_interface_utils.h>
#include <gtest/gtest.h>
#include <hidl/Status.h>
#include <signal.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

#include "EveryOperation.h"
#include "ScopedHostDirs.h"
#include "ServiceHarness.h"

namespace servicetest {
namespace {

using ::aidl::vendor::display::output::DisplayOutputManagerService;
using ::android::hardware::hidl_handle;
using ::android::hardware::Return;
using ::android::hardware::Status;

// What the HIDL runtime says when it ends the process for a failed call.
constexpr char kFatalMessage[] =
        "(Attempted to retrieve value from failed HIDL call|Failed HIDL return status not "
        "checked)";

// A HAL that serves a number of calls with plain answers (0, false, no callback) and fails
// every later one in transport, as a proxy does once the HAL process is gone.
class BreakingDisplayConfig : public hal::IDisplayConfig {
  public:
    // The next `count` calls are served; every one after them fails.
    void breakAfter(int count) { mServedLeft = count; }
    int calls() const { return mCalls; }
    void resetCalls() { mCalls = 0; }

    Return<int32_t> setDisplayArgs(int32_t, int32_t, int32_t, int32_t) override {
        return answer<int32_t>(0);
    }
    Return<hal::DisplayPortType> getDisplayPortType(int32_t) override {
        return answer(hal::DisplayPortType::DISPLAY_PORT_NONE);
    }
    Return<int32_t> setDisplayPortType(int32_t, hal::DisplayPortType) override {
        return answer<int32_t>(0);
    }
    Return<void> getActiveMode(int32_t, getActiveMode_cb) override { return answerVoid(); }
    Return<int32_t> setActiveMode(int32_t, uint32_t) override { return answer<int32_t>(0); }
    Return<void> getSupportedModes(int32_t, getSupportedModes_cb) override { return answerVoid(); }
    Return<bool> supported3D(int32_t) override { return answer(false); }
    Return<int32_t> get3DLayerMode(int32_t) override { return answer<int32_t>(0); }
    Return<int32_t> set3DLayerMode(int32_t, hal::LayerMode) override { return answer<int32_t>(0); }
    Return<void> getSupportedPixelFormats(int32_t, getSupportedPixelFormats_cb) override {
        return answerVoid();
    }
    Return<hal::PixelFormat> getPixelFormat(int32_t) override {
        return answer(hal::PixelFormat::PIXEL_FORMAT_AUTO);
    }
    Return<int32_t> setPixelFormat(int32_t, hal::PixelFormat) override {
        return answer<int32_t>(0);
    }
    Return<int32_t> getCurrentDataspace(int32_t) override { return answer<int32_t>(0); }
    Return<hal::Dataspace> getDataspaceMode(int32_t) override {
        return answer(hal::Dataspace::DATASPACE_MODE_AUTO);
    }
    Return<int32_t> setDataspaceMode(int32_t, hal::Dataspace) override {
        return answer<int32_t>(0);
    }
    Return<int32_t> getMaxLuminance(int32_t) override { return answer<int32_t>(0); }
    Return<int32_t> setMaxLuminance(int32_t, int32_t) override { return answer<int32_t>(0); }
    Return<int32_t> setAspectRatio(int32_t, hal::AspectRatio) override {
        return answer<int32_t>(0);
    }
    Return<int32_t> getAspectRatio(int32_t) override { return answer<int32_t>(0); }
    Return<int32_t> setScreenMargin(int32_t, const hal::ScreenMargin&) override {
        return answer<int32_t>(0);
    }
    Return<void> getScreenMargin(int32_t, getScreenMargin_cb) override { return answerVoid(); }
    Return<int32_t> getEnhanceComponent(int32_t, hal::EnhanceItem) override {
        return answer<int32_t>(0);
    }
    Return<int32_t> setEnhanceComponent(int32_t, hal::EnhanceItem, int32_t) override {
        return answer<int32_t>(0);
    }
    Return<bool> supportedSNRSetting(int32_t) override { return answer(false); }
    Return<void> getSNRInfo(int32_t, getSNRInfo_cb) override { return answerVoid(); }
    Return<int32_t> setSNRInfo(int32_t, const hal::SNRInfo&) override { return answer<int32_t>(0); }
    Return<int32_t> configHdcp(bool) override { return answer<int32_t>(0); }
    Return<hal::HdcpLevel> getConnectedHdcpLevel() override {
        return answer(hal::HdcpLevel::HDCP_UNKNOWN);
    }
    Return<hal::AuthorizedStatus> getAuthorizedStatus() override {
        return answer(hal::AuthorizedStatus::ERROR);
    }
    Return<void> dumpDebugInfo(dumpDebugInfo_cb) override { return answerVoid(); }
    Return<int32_t> getHDMINativeMode(int32_t) override { return answer<int32_t>(0); }
    Return<int32_t> getHdmiUserSetting(int32_t) override { return answer<int32_t>(0); }
    Return<int32_t> setEinkMode(int32_t) override { return answer<int32_t>(0); }
    Return<int32_t> setEinkBufferFd(const hidl_handle&) override { return answer<int32_t>(0); }
    Return<int32_t> updateEinkRegion(int32_t, int32_t, int32_t, int32_t) override {
        return answer<int32_t>(0);
    }
    Return<int32_t> forceEinkRefresh(bool) override { return answer<int32_t>(0); }
    Return<int32_t> setEinkUpdateArea(int32_t, int32_t, int32_t, int32_t) override {
        return answer<int32_t>(0);
    }

  private:
    bool serve() {
        ++mCalls;
        if (mServedLeft <= 0) return false;
        --mServedLeft;
        return true;
    }
    static Status transportFailure() { return Status::fromStatusT(::android::DEAD_OBJECT); }

    template <typename T>
    Return<T> answer(T value) {
        if (serve()) return value;
        return transportFailure();
    }
    Return<void> answerVoid() {
        if (serve()) return ::android::hardware::Void();
        return transportFailure();
    }

    std::atomic<int> mServedLeft{std::numeric_limits<int>::max()};
    std::atomic<int> mCalls{0};
};

// A fresh registry and property store with the breaking HAL registered in this process. Every
// persisted value that adds a restore call is set, so that the restore makes all of its calls.
// No log capture: the fatal message must reach stderr, where the death test reads it.
class HalTransportFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registered HAL serves on a thread of its own: the child must start afresh.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(mDirs.ok());
        ASSERT_TRUE(::android::base::SetProperty("persist.vendor.display.enhance_mode", "3"));
        ASSERT_TRUE(::android::base::SetProperty("persist.vendor.display.smart_backlight", "7"));
    }

    void registerHal(Platform platform) {
        if (platform == Platform::kTv) {
            ASSERT_TRUE(::android::base::SetProperty("ro.build.characteristics", "tv"));
        }
        ASSERT_EQ(mHal->registerAsService("default"), ::android::OK);
    }

    static std::shared_ptr<DisplayOutputManagerService> startService() {
        return ::ndk::SharedRefBase::make<DisplayOutputManagerService>();
    }

    ::testsupport::ScopedHostDirs mDirs;
    ::android::sp<BreakingDisplayConfig> mHal = new BreakingDisplayConfig();
};

TEST_F(HalTransportFailureTest, EveryFailingRestoreCallEndsTheProcess) {
    registerHal(Platform::kDefault);
    mHal->resetCalls();
    startService();
    const int restoreCalls = mHal->calls();
    ASSERT_GT(restoreCalls, 0);

    for (int served = 0; served < restoreCalls; ++served) {
        EXPECT_EXIT(
                {
                    mHal->breakAfter(served);
                    startService();
                },
                ::testing::KilledBySignal(SIGABRT), kFatalMessage)
                << "restore call " << served << " failed unnoticed";
    }
}

class EveryOperationTransportFailureTest
    : public HalTransportFailureTest,
      public ::testing::WithParamInterface<std::tuple<Platform, Operation>> {};

TEST_P(EveryOperationTransportFailureTest, EveryFailingHalCallEndsTheProcess) {
    const auto& [platform, operation] = GetParam();
    registerHal(platform);
    // How many HAL calls the operation makes when all of them are served.
    auto probe = startService();
    mHal->resetCalls();
    operation.call(*probe);
    const int operationCalls = mHal->calls();

    for (int served = 0; served < operationCalls; ++served) {
        EXPECT_EXIT(
                {
                    auto service = startService();
                    mHal->breakAfter(served);
                    operation.call(*service);
                },
                ::testing::KilledBySignal(SIGABRT), kFatalMessage)
                << "HAL call " << served << " of " << operation.name << " failed unnoticed";
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, EveryOperationTransportFailureTest,
                         ::testing::Combine(::testing::Values(Platform::kTv, Platform::kDefault),
                                            ::testing::ValuesIn(everyOperation())),
                         [](const auto& info) {
                             return std::string(platformName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace servicetest
