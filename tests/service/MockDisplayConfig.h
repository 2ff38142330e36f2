/*
 * Lets a test stand in for the display HAL inside the test process. The service talks to a
 * ForwardingDisplayConfig registered as "default", which passes each call to whichever
 * MockDisplayConfig is attached at that moment and wraps the plain result in a Return.
 * ScopedMockDisplayConfig ties the two together: it attaches its mock, then registers the
 * forwarder, and on destruction swaps in a fresh default mock so that the forwarder can outlive
 * the test. The attached pointer is guarded by a mutex, because service threads may call while the
 * test attaches or detaches.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace servicetest {

namespace hal = ::vendor::display::config::V1_0;

// Expectations on the HAL as the service sees it. Results are plain values (a mocked Return<T>
// is move-only and would rule out WillRepeatedly(Return(x))); callbacks arrive as the
// std::function the service passed, so a test answers with InvokeArgument or a lambda.
class MockDisplayConfig {
  public:
    using IDisplayConfig = hal::IDisplayConfig;

    // A changed signature here needs the same change in the ForwardingDisplayConfig override of
    // that name. With no action set, a nice mock answers 0, so a test that wants a failing HAL
    // must say so with Return.
    MOCK_METHOD(int32_t, setDisplayArgs, (int32_t display, int32_t cmd, int32_t arg, int32_t value));
    MOCK_METHOD(hal::DisplayPortType, getDisplayPortType, (int32_t display));
    MOCK_METHOD(int32_t, setDisplayPortType, (int32_t display, hal::DisplayPortType type));
    // The callback is argument 1, counting from zero, so a test answers with
    // InvokeArgument<1>(error, mode). An action that just returns leaves the callback uncalled,
    // which is how a test plays a HAL that gives no answer.
    MOCK_METHOD(void, getActiveMode, (int32_t display, IDisplayConfig::getActiveMode_cb cb));
    MOCK_METHOD(int32_t, setActiveMode, (int32_t display, uint32_t mode));
    MOCK_METHOD(void, getSupportedModes, (int32_t display, IDisplayConfig::getSupportedModes_cb cb));
    MOCK_METHOD(bool, supported3D, (int32_t display));
    MOCK_METHOD(int32_t, get3DLayerMode, (int32_t display));
    MOCK_METHOD(int32_t, set3DLayerMode, (int32_t display, hal::LayerMode mode));
    MOCK_METHOD(void, getSupportedPixelFormats,
                (int32_t display, IDisplayConfig::getSupportedPixelFormats_cb cb));
    MOCK_METHOD(hal::PixelFormat, getPixelFormat, (int32_t display));
    MOCK_METHOD(int32_t, setPixelFormat, (int32_t display, hal::PixelFormat format));
    MOCK_METHOD(int32_t, getCurrentDataspace, (int32_t display));
    MOCK_METHOD(hal::Dataspace, getDataspaceMode, (int32_t display));
    MOCK_METHOD(int32_t, setDataspaceMode, (int32_t display, hal::Dataspace mode));
    MOCK_METHOD(int32_t, getMaxLuminance, (int32_t display));
    MOCK_METHOD(int32_t, setMaxLuminance, (int32_t display, int32_t value));
    MOCK_METHOD(int32_t, setAspectRatio, (int32_t display, hal::AspectRatio ratio));
    MOCK_METHOD(int32_t, getAspectRatio, (int32_t display));
    MOCK_METHOD(int32_t, setScreenMargin, (int32_t display, const hal::ScreenMargin& margin));
    MOCK_METHOD(void, getScreenMargin, (int32_t display, IDisplayConfig::getScreenMargin_cb cb));
    MOCK_METHOD(int32_t, getEnhanceComponent, (int32_t display, hal::EnhanceItem item));
    MOCK_METHOD(int32_t, setEnhanceComponent,
                (int32_t display, hal::EnhanceItem item, int32_t value));
    MOCK_METHOD(bool, supportedSNRSetting, (int32_t display));
    MOCK_METHOD(void, getSNRInfo, (int32_t display, IDisplayConfig::getSNRInfo_cb cb));
    MOCK_METHOD(int32_t, setSNRInfo, (int32_t display, const hal::SNRInfo& info));
    MOCK_METHOD(int32_t, configHdcp, (bool enable));
    MOCK_METHOD(hal::HdcpLevel, getConnectedHdcpLevel, ());
    MOCK_METHOD(hal::AuthorizedStatus, getAuthorizedStatus, ());
    // Here the callback is the sole argument, so its index for InvokeArgument is 0, not 1.
    MOCK_METHOD(void, dumpDebugInfo, (IDisplayConfig::dumpDebugInfo_cb cb));
    MOCK_METHOD(int32_t, getHDMINativeMode, (int32_t display));
    MOCK_METHOD(int32_t, getHdmiUserSetting, (int32_t display));
    MOCK_METHOD(int32_t, setEinkMode, (int32_t mode));
    MOCK_METHOD(int32_t, setEinkBufferFd, (const ::android::hardware::hidl_handle& buffer));
    MOCK_METHOD(int32_t, updateEinkRegion,
                (int32_t left, int32_t top, int32_t right, int32_t bottom));
    MOCK_METHOD(int32_t, forceEinkRefresh, (bool enable));
    MOCK_METHOD(int32_t, setEinkUpdateArea,
                (int32_t left, int32_t top, int32_t right, int32_t bottom));
};

// The IDisplayConfig the service obtains: every call goes to the mock attached at the time.
class ForwardingDisplayConfig : public hal::IDisplayConfig {
  public:
    template <typename T>
    using Return = ::android::hardware::Return<T>;
    using hidl_handle = ::android::hardware::hidl_handle;

    // Attaching a default mock at once keeps mMock non-null from the start. The forwarding methods
    // dereference mock() without a test, so a call arriving before the first attach would
    // otherwise crash.
    ForwardingDisplayConfig() { detach(); }

    // The pattern for methods with a direct result: mock() yields a shared_ptr copy that lives
    // until the full expression ends, the mock gives a plain int32_t, and the implicit conversion
    // to Return<int32_t> marks the transport as successful. A test can thus vary the HAL's own
    // result but not simulate a failed transport.
    Return<int32_t> setDisplayArgs(int32_t display, int32_t cmd, int32_t arg,
                                   int32_t value) override {
        return mock()->setDisplayArgs(display, cmd, arg, value);
    }
    Return<hal::DisplayPortType> getDisplayPortType(int32_t display) override {
        return mock()->getDisplayPortType(display);
    }
    Return<int32_t> setDisplayPortType(int32_t display, hal::DisplayPortType type) override {
        return mock()->setDisplayPortType(display, type);
    }
    // The pattern for methods that answer through a callback: the mock's action runs on the
    // calling thread and may call cb before this method returns. Void() reports a successful
    // transport even if the action didn't call cb, so the service must notice the missing answer
    // itself.
    Return<void> getActiveMode(int32_t display, getActiveMode_cb cb) override {
        mock()->getActiveMode(display, cb);
        return ::android::hardware::Void();
    }
    Return<int32_t> setActiveMode(int32_t display, uint32_t mode) override {
        return mock()->setActiveMode(display, mode);
    }
    Return<void> getSupportedModes(int32_t display, getSupportedModes_cb cb) override {
        mock()->getSupportedModes(display, cb);
        return ::android::hardware::Void();
    }
    Return<bool> supported3D(int32_t display) override { return mock()->supported3D(display); }
    Return<int32_t> get3DLayerMode(int32_t display) override {
        return mock()->get3DLayerMode(display);
    }
    Return<int32_t> set3DLayerMode(int32_t display, hal::LayerMode mode) override {
        return mock()->set3DLayerMode(display, mode);
    }
    Return<void> getSupportedPixelFormats(int32_t display, getSupportedPixelFormats_cb cb) override {
        mock()->getSupportedPixelFormats(display, cb);
        return ::android::hardware::Void();
    }
    Return<hal::PixelFormat> getPixelFormat(int32_t display) override {
        return mock()->getPixelFormat(display);
    }
    Return<int32_t> setPixelFormat(int32_t display, hal::PixelFormat format) override {
        return mock()->setPixelFormat(display, format);
    }
    Return<int32_t> getCurrentDataspace(int32_t display) override {
        return mock()->getCurrentDataspace(display);
    }
    Return<hal::Dataspace> getDataspaceMode(int32_t display) override {
        return mock()->getDataspaceMode(display);
    }
    Return<int32_t> setDataspaceMode(int32_t display, hal::Dataspace mode) override {
        return mock()->setDataspaceMode(display, mode);
    }
    Return<int32_t> getMaxLuminance(int32_t display) override {
        return mock()->getMaxLuminance(display);
    }
    Return<int32_t> setMaxLuminance(int32_t display, int32_t value) override {
        return mock()->setMaxLuminance(display, value);
    }
    Return<int32_t> setAspectRatio(int32_t display, hal::AspectRatio ratio) override {
        return mock()->setAspectRatio(display, ratio);
    }
    Return<int32_t> getAspectRatio(int32_t display) override {
        return mock()->getAspectRatio(display);
    }
    Return<int32_t> setScreenMargin(int32_t display, const hal::ScreenMargin& margin) override {
        return mock()->setScreenMargin(display, margin);
    }
    Return<void> getScreenMargin(int32_t display, getScreenMargin_cb cb) override {
        mock()->getScreenMargin(display, cb);
        return ::android::hardware::Void();
    }
    Return<int32_t> getEnhanceComponent(int32_t display, hal::EnhanceItem item) override {
        return mock()->getEnhanceComponent(display, item);
    }
    Return<int32_t> setEnhanceComponent(int32_t display, hal::EnhanceItem item,
                                        int32_t value) override {
        return mock()->setEnhanceComponent(display, item, value);
    }
    Return<bool> supportedSNRSetting(int32_t display) override {
        return mock()->supportedSNRSetting(display);
    }
    Return<void> getSNRInfo(int32_t display, getSNRInfo_cb cb) override {
        mock()->getSNRInfo(display, cb);
        return ::android::hardware::Void();
    }
    Return<int32_t> setSNRInfo(int32_t display, const hal::SNRInfo& info) override {
        return mock()->setSNRInfo(display, info);
    }
    Return<int32_t> configHdcp(bool enable) override { return mock()->configHdcp(enable); }
    Return<hal::HdcpLevel> getConnectedHdcpLevel() override {
        return mock()->getConnectedHdcpLevel();
    }
    Return<hal::AuthorizedStatus> getAuthorizedStatus() override {
        return mock()->getAuthorizedStatus();
    }
    Return<void> dumpDebugInfo(dumpDebugInfo_cb cb) override {
        mock()->dumpDebugInfo(cb);
        return ::android::hardware::Void();
    }
    Return<int32_t> getHDMINativeMode(int32_t display) override {
        return mock()->getHDMINativeMode(display);
    }
    Return<int32_t> getHdmiUserSetting(int32_t display) override {
        return mock()->getHdmiUserSetting(display);
    }
    Return<int32_t> setEinkMode(int32_t mode) override { return mock()->setEinkMode(mode); }
    Return<int32_t> setEinkBufferFd(const hidl_handle& buffer) override {
        return mock()->setEinkBufferFd(buffer);
    }
    Return<int32_t> updateEinkRegion(int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) override {
        return mock()->updateEinkRegion(left, top, right, bottom);
    }
    Return<int32_t> forceEinkRefresh(bool enable) override {
        return mock()->forceEinkRefresh(enable);
    }
    Return<int32_t> setEinkUpdateArea(int32_t left, int32_t top, int32_t right,
                                      int32_t bottom) override {
        return mock()->setEinkUpdateArea(left, top, right, bottom);
    }

    // Replaces the mock for later calls; a call that already took its copy from mock() finishes on
    // the old one. The pointer must not be null. The old mock is released while mLock is held, and
    // if this was the last reference, its expectations are verified right here.
    void attach(std::shared_ptr<MockDisplayConfig> mock) {
        std::lock_guard<std::mutex> lock(mLock);
        mMock = std::move(mock);
    }

    // After the test, calls (say, from a still-running service) answer a mock's built-in defaults.
    void detach() { attach(std::make_shared<::testing::NiceMock<MockDisplayConfig>>()); }

  private:
    // Returns a copy rather than a reference so that the mock stays alive through the call even if
    // another thread detaches meanwhile. The lock is let go before the mock method runs, so an
    // action may block or lead to another HAL call without deadlocking on mLock.
    std::shared_ptr<MockDisplayConfig> mock() {
        std::lock_guard<std::mutex> lock(mLock);
        return mMock;
    }

    std::mutex mLock;
    // Not null once the constructor has run, provided attach gets a real mock.
    std::shared_ptr<MockDisplayConfig> mMock;
};

// Hands a mock to the service's IDisplayConfig::getService("default", false) without IPC for
// the life of this object. Create it after the test's fresh HOST_SERVICE_DIR is in place. Mock is
// NiceMock<MockDisplayConfig> (uninteresting calls answer 0, false or nothing) or
// StrictMock<MockDisplayConfig> (any unexpected call fails the test).
template <typename Mock = ::testing::NiceMock<MockDisplayConfig>>
class ScopedMockDisplayConfig {
  public:
    // Attach comes before registration, so a service that finds the HAL at once meets the test's
    // mock and not the default one. The check is EXPECT_EQ because a gtest fatal assertion can't
    // be used in a constructor; on failure the object is still built and the test goes on, marked
    // as failed.
    ScopedMockDisplayConfig()
        : mMock(std::make_shared<Mock>()), mHal(new ForwardingDisplayConfig()) {
        mHal->attach(mMock);
        EXPECT_EQ(mHal->registerAsService("default"), ::android::OK)
                << "could not register the mock IDisplayConfig";
    }

    // The mock goes with this object, so gmock checks its expectations at the test's end.
    ~ScopedMockDisplayConfig() { mHal->detach(); }

    // A copy would share the forwarder, and the first of the two to be destroyed would detach the
    // mock from both.
    ScopedMockDisplayConfig(const ScopedMockDisplayConfig&) = delete;
    ScopedMockDisplayConfig& operator=(const ScopedMockDisplayConfig&) = delete;

    Mock& operator*() { return *mMock; }
    Mock* operator->() { return mMock.get(); }

  private:
    // Members are destroyed in reverse order, so the mock goes last. The destructor has by then
    // made the forwarder drop its reference, so the mock is destroyed here unless a call still in
    // flight holds a copy; it then lives until that call ends.
    std::shared_ptr<Mock> mMock;
    ::android::sp<ForwardingDisplayConfig> mHal;
};

}  // namespace servicetest
