#pragma once

#include <utils/RefBase.h>
#include <utils/StrongPointer.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <string>
#include <vector>

#define DISPLAY_CONFIG_EXPORT __attribute__((visibility("default")))

namespace vendor::display::config::V1_0::implementation {

using ::android::sp;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

// The display composer's backend. Hosts built against this header depend on its slot order: it
// matches IDisplayConfig except that each aspect-ratio and margin getter comes before its setter.
// Lists arrive empty and are filled by the backend; int results are result codes (0 success) or,
// for getters, the value asked for.
class IDisplayConfigImpl : public ::android::RefBase {
  public:
    virtual int setDisplayArgs(int display, int cmd, int arg, int value) = 0;
    virtual int getDisplayPortType(int display) = 0;
    virtual int setDisplayPortType(int display, int type) = 0;
    // Negative on failure.
    virtual int getActiveMode(int display) = 0;
    virtual int setActiveMode(int display, uint32_t mode) = 0;
    virtual int getSupportedModes(int display, std::vector<int>& modes) = 0;
    // 1 when 3D is supported; any other value means not supported.
    virtual int supported3D(int display) = 0;
    virtual int get3DLayerMode(int display) = 0;
    virtual int set3DLayerMode(int display, int mode) = 0;
    virtual int getSupportedPixelFormats(int display, std::vector<int>& formats) = 0;
    virtual int getPixelFormat(int display) = 0;
    virtual int setPixelFormat(int display, int format) = 0;
    virtual int getCurrentDataspace(int display) = 0;
    virtual int getDataspaceMode(int display) = 0;
    virtual int setDataspaceMode(int display, int mode) = 0;
    virtual int getMaxLuminance(int display) = 0;
    virtual int setMaxLuminance(int display, int value) = 0;
    virtual int getAspectRatio(int display) = 0;
    virtual int setAspectRatio(int display, int ratio) = 0;
    // On success the list holds exactly four values in ScreenMargin field order.
    virtual int getScreenMargin(int display, std::vector<int>& margin) = 0;
    virtual int setScreenMargin(int display, int margin0, int margin1, int margin2, int margin3) = 0;
    virtual int getEnhanceComponent(int display, int item) = 0;
    virtual int setEnhanceComponent(int display, int item, int value) = 0;
    virtual bool supportedSNRSetting(int display) = 0;
    virtual int getSNRInfo(int display, SNRInfo& info) = 0;
    virtual int setSNRInfo(int display, const SNRInfo& info) = 0;
    virtual int configHdcp(bool enable) = 0;
    virtual int getConnectedHdcpLevel() = 0;
    virtual int getAuthorizedStatus() = 0;
    // The result is not looked at.
    virtual int dumpDebugInfo(std::string& text) = 0;
    virtual int getHDMINativeMode(int display) = 0;
    virtual int getHdmiUserSetting(int display) = 0;
    virtual int setEinkMode(int mode) = 0;
    // The descriptor stays owned by the caller: keep a duplicate to use it after returning.
    virtual int setEinkBufferFd(int fd) = 0;
    virtual int updateEinkRegion(int left, int top, int right, int bottom) = 0;
    virtual int forceEinkRefresh(bool enable) = 0;
    virtual int setEinkUpdateArea(int left, int top, int right, int bottom) = 0;
};

// IDisplayConfig served by the host's backend. Keeps no state besides the backend and takes no
// lock: any serialisation the backend needs is its own.
class DISPLAY_CONFIG_EXPORT DisplayConfig : public IDisplayConfig {
  public:
    // The backend must not be null.
    explicit DisplayConfig(const sp<IDisplayConfigImpl>& configImpl) : mConfigImpl(configImpl) {}
    ~DisplayConfig() override;

    Return<int32_t> setDisplayArgs(int32_t display, int32_t cmd, int32_t arg,
                                   int32_t value) override;
    Return<DisplayPortType> getDisplayPortType(int32_t display) override;
    Return<int32_t> setDisplayPortType(int32_t display, DisplayPortType type) override;
    Return<void> getActiveMode(int32_t display, getActiveMode_cb _hidl_cb) override;
    Return<int32_t> setActiveMode(int32_t display, uint32_t mode) override;
    Return<void> getSupportedModes(int32_t display, getSupportedModes_cb _hidl_cb) override;
    Return<bool> supported3D(int32_t display) override;
    Return<int32_t> get3DLayerMode(int32_t display) override;
    Return<int32_t> set3DLayerMode(int32_t display, LayerMode mode) override;
    Return<void> getSupportedPixelFormats(int32_t display,
                                          getSupportedPixelFormats_cb _hidl_cb) override;
    Return<PixelFormat> getPixelFormat(int32_t display) override;
    Return<int32_t> setPixelFormat(int32_t display, PixelFormat format) override;
    Return<int32_t> getCurrentDataspace(int32_t display) override;
    Return<Dataspace> getDataspaceMode(int32_t display) override;
    Return<int32_t> setDataspaceMode(int32_t display, Dataspace mode) override;
    Return<int32_t> getMaxLuminance(int32_t display) override;
    Return<int32_t> setMaxLuminance(int32_t display, int32_t value) override;
    Return<int32_t> setAspectRatio(int32_t display, AspectRatio ratio) override;
    Return<int32_t> getAspectRatio(int32_t display) override;
    Return<int32_t> setScreenMargin(int32_t display, const ScreenMargin& margin) override;
    Return<void> getScreenMargin(int32_t display, getScreenMargin_cb _hidl_cb) override;
    Return<int32_t> getEnhanceComponent(int32_t display, EnhanceItem item) override;
    Return<int32_t> setEnhanceComponent(int32_t display, EnhanceItem item, int32_t value) override;
    Return<bool> supportedSNRSetting(int32_t display) override;
    Return<void> getSNRInfo(int32_t display, getSNRInfo_cb _hidl_cb) override;
    Return<int32_t> setSNRInfo(int32_t display, const SNRInfo& info) override;
    Return<int32_t> configHdcp(bool enable) override;
    Return<HdcpLevel> getConnectedHdcpLevel() override;
    Return<AuthorizedStatus> getAuthorizedStatus() override;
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

  private:
    sp<IDisplayConfigImpl> mConfigImpl;
};

}  // namespace vendor::display::config::V1_0::implementation
