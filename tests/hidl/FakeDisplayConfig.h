#pragma once

#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hidltest {

namespace V1_0 = ::vendor::display::config::V1_0;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

// An IDisplayConfig whose every answer is a fixed function of the method and its arguments, so a
// test can tell from the answer alone that the right method got the right values. The formulas
// are listed in FakeDisplayConfig.cpp; the remote tests hold the expected answers.
class FakeDisplayConfig : public V1_0::IDisplayConfig {
  public:
    struct Options {
        // getMaxLuminance waits (bounded) until this many calls of it run at once.
        int barrier = 0;
        // getActiveMode never calls its callback and getSNRInfo calls it twice.
        bool brokenCallbacks = false;
    };

    FakeDisplayConfig() = default;
    explicit FakeDisplayConfig(const Options& options) : mOptions(options) {}

    Return<int32_t> setDisplayArgs(int32_t display, int32_t cmd, int32_t arg,
                                   int32_t value) override;
    Return<V1_0::DisplayPortType> getDisplayPortType(int32_t display) override;
    Return<int32_t> setDisplayPortType(int32_t display, V1_0::DisplayPortType type) override;
    Return<void> getActiveMode(int32_t display, getActiveMode_cb _hidl_cb) override;
    Return<int32_t> setActiveMode(int32_t display, uint32_t mode) override;
    Return<void> getSupportedModes(int32_t display, getSupportedModes_cb _hidl_cb) override;
    Return<bool> supported3D(int32_t display) override;
    Return<int32_t> get3DLayerMode(int32_t display) override;
    Return<int32_t> set3DLayerMode(int32_t display, V1_0::LayerMode mode) override;
    Return<void> getSupportedPixelFormats(int32_t display,
                                          getSupportedPixelFormats_cb _hidl_cb) override;
    Return<V1_0::PixelFormat> getPixelFormat(int32_t display) override;
    Return<int32_t> setPixelFormat(int32_t display, V1_0::PixelFormat format) override;
    Return<int32_t> getCurrentDataspace(int32_t display) override;
    Return<V1_0::Dataspace> getDataspaceMode(int32_t display) override;
    Return<int32_t> setDataspaceMode(int32_t display, V1_0::Dataspace mode) override;
    Return<int32_t> getMaxLuminance(int32_t display) override;
    Return<int32_t> setMaxLuminance(int32_t display, int32_t value) override;
    Return<int32_t> setAspectRatio(int32_t display, V1_0::AspectRatio ratio) override;
    Return<int32_t> getAspectRatio(int32_t display) override;
    Return<int32_t> setScreenMargin(int32_t display, const V1_0::ScreenMargin& margin) override;
    Return<void> getScreenMargin(int32_t display, getScreenMargin_cb _hidl_cb) override;
    Return<int32_t> getEnhanceComponent(int32_t display, V1_0::EnhanceItem item) override;
    Return<int32_t> setEnhanceComponent(int32_t display, V1_0::EnhanceItem item,
                                        int32_t value) override;
    Return<bool> supportedSNRSetting(int32_t display) override;
    Return<void> getSNRInfo(int32_t display, getSNRInfo_cb _hidl_cb) override;
    Return<int32_t> setSNRInfo(int32_t display, const V1_0::SNRInfo& info) override;
    Return<int32_t> configHdcp(bool enable) override;
    Return<V1_0::HdcpLevel> getConnectedHdcpLevel() override;
    Return<V1_0::AuthorizedStatus> getAuthorizedStatus() override;
    Return<void> dumpDebugInfo(dumpDebugInfo_cb _hidl_cb) override;
    Return<int32_t> getHDMINativeMode(int32_t display) override;
    Return<int32_t> getHdmiUserSetting(int32_t display) override;
    Return<int32_t> setEinkMode(int32_t mode) override;
    Return<int32_t> setEinkBufferFd(const hidl_handle& buffer) override;
    Return<int32_t> updateEinkRegion(int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) override;
    Return<int32_t> forceEinkRefresh(bool enable) override;
    Return<int32_t> setEinkUpdateArea(int32_t left, int32_t top, int32_t right,
                                      int32_t bottom) override;

    // Writes each option, separated by "|", into the first descriptor of fd.
    Return<void> debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) override;

  private:
    Options mOptions;
    std::mutex mLock;
    std::condition_variable mChanged;
    int mInside = 0;
};

// The text dumpDebugInfo answers: embedded zero bytes included.
inline const std::string kDumpText("dump\0text\0", 10);

}  // namespace hidltest
