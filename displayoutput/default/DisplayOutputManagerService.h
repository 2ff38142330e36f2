/*
 * Declares the binder service that turns AIDL calls into calls on the HIDL display HAL and
 * remembers some picture and output state between them. Construction comes first and decides much
 * of what follows: it looks the HAL up once and, on a platform known not to be a TV, pushes the
 * persisted picture settings through initDefaultPlatform. That step also loads some of the fields,
 * so the initial values below hold until a stored value replaces them. The operations are defined
 * in several source files by topic, but share these fields and the one HAL reference.
 */
#pragma once

#include <aidl/vendor/display/output/BnDisplayOutputManager.h>
#include <utils/StrongPointer.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <array>
#include <cstdint>
#include <vector>

namespace aidl {
namespace vendor {
namespace display {
namespace output {

// The one object behind IDisplayOutputManager. Every call arrives on the single binder thread, so
// the fields below are plain values without locks. Each operation returns an OK status and carries
// its outcome in the result; DEBUG lines are written only while mDebug is set.
class DisplayOutputManagerService : public BnDisplayOutputManager {
  public:
    // Returns early when the HAL is not found, which leaves mDisplayConfig null for the life of
    // the object, so operations have to test it before use. Otherwise the build characteristics
    // decide about the restore: "tv" sets mTvPlatform and skips it, "tv,foo" counts as the default
    // platform and runs it, and a text that cannot be read skips it too.
    DisplayOutputManagerService();
    // Logs the exit and drops the reference to the HAL; no settings are written at this point.
    ~DisplayOutputManagerService() override;

    ::ndk::ScopedAStatus debug(bool on) override;

    // Output type, mode and HDMI (OutputOperations.cpp).
    ::ndk::ScopedAStatus getDisplayOutput(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplayOutput(int32_t display, int32_t value,
                                          int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getDisplayOutputType(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getDisplayOutputMode(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplayOutputMode(int32_t display, int32_t mode,
                                              int32_t* _aidl_return) override;

    // Pixel format and dataspace (PixelFormatOperations.cpp).
    ::ndk::ScopedAStatus getDisplayOutputPixelFormat(int32_t display,
                                                     int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplayOutputPixelFormat(int32_t display, int32_t value,
                                                     int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getDisplayOutputCurDataspaceMode(int32_t display,
                                                          int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getDisplayOutputDataspaceMode(int32_t display,
                                                       int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplayOutputDataspaceMode(int32_t display, int32_t value,
                                                       int32_t* _aidl_return) override;

    // OutputOperations.cpp.
    ::ndk::ScopedAStatus isSupportHdmiMode(int32_t display, int32_t mode,
                                           bool* _aidl_return) override;
    ::ndk::ScopedAStatus getSupportModes(int32_t display, int32_t type,
                                         std::vector<int32_t>* _aidl_return) override;
    ::ndk::ScopedAStatus getHdmiFullscreen(int32_t display, bool* _aidl_return) override;
    ::ndk::ScopedAStatus setHdmiFullscreen(int32_t display, bool value,
                                           int32_t* _aidl_return) override;

    // 3D mode, margins and offsets (ThreeDMarginOperations.cpp).
    ::ndk::ScopedAStatus getDisplaySupport3DMode(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getDisplay3DMode(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplay3DMode(int32_t display, int32_t mode, int32_t value,
                                          int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplay3DLayerOffset(int32_t display, int32_t value,
                                                 int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getDisplayMargin(int32_t display,
                                          std::vector<int32_t>* _aidl_return) override;
    ::ndk::ScopedAStatus getDisplayOffset(int32_t display,
                                          std::vector<int32_t>* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplayMargin(int32_t display, int32_t first, int32_t second,
                                          int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setDisplayOffset(int32_t display, int32_t first, int32_t second,
                                          int32_t* _aidl_return) override;

    // Picture settings (PictureOperations.cpp).
    ::ndk::ScopedAStatus getEnhanceComponent(int32_t display, int32_t type,
                                             int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setEnhanceComponent(int32_t display, int32_t type, int32_t value,
                                             int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getSmartBacklight(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setSmartBacklight(int32_t display, int32_t value,
                                           int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getReadingMode(int32_t display, bool* _aidl_return) override;
    ::ndk::ScopedAStatus setReadingMode(int32_t display, bool value, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getColorTemperature(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus setColorTemperature(int32_t display, int32_t value,
                                             int32_t* _aidl_return) override;

    // Noise reduction (NoiseHdcpOperations.cpp).
    ::ndk::ScopedAStatus supportedSNRSetting(int32_t display, bool* _aidl_return) override;
    ::ndk::ScopedAStatus getSNRFeatureMode(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getSNRStrength(int32_t display,
                                        std::vector<int32_t>* _aidl_return) override;
    ::ndk::ScopedAStatus setSNRConfig(int32_t display, int32_t featureMode, int32_t strength1,
                                      int32_t strength2, int32_t strength3,
                                      int32_t* _aidl_return) override;

    // OutputOperations.cpp.
    ::ndk::ScopedAStatus getHdmiNativeMode(int32_t display, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getHdmiUserSetting(int32_t display, int32_t* _aidl_return) override;

    // Content protection (NoiseHdcpOperations.cpp).
    ::ndk::ScopedAStatus configHdcp(bool enable, int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getConnectedHdcpLevel(int32_t* _aidl_return) override;
    ::ndk::ScopedAStatus getAuthorizedStatus(int32_t* _aidl_return) override;

    // PictureOperations.cpp.
    ::ndk::ScopedAStatus getBlackWhiteMode(int32_t display, bool* _aidl_return) override;
    ::ndk::ScopedAStatus setBlackWhiteMode(int32_t display, bool value,
                                           int32_t* _aidl_return) override;

  private:
    using IDisplayConfig = ::vendor::display::config::V1_0::IDisplayConfig;

    // Shared by the output operations (OutputOperations.cpp).
    int32_t _getType(int32_t display);
    int32_t _getMode(int32_t display);
    int32_t _setMode(int32_t display, int32_t mode);

    // Pushes the persisted picture settings to the HAL; non-TV platform only, at construction.
    void initDefaultPlatform();

    ::android::sp<IDisplayConfig> mDisplayConfig;
    // Set by debug() alone and not persisted, so each new object starts quiet. The start-up
    // messages and the line debug() writes about itself do not depend on it.
    bool mDebug = false;
    // Holds 1 on a TV platform, else 0. It also stays 0 when the HAL is missing or the
    // characteristics cannot be read, so 0 does not prove a known default platform; the
    // constructor tests the characteristics as well before it restores anything.
    int32_t mTvPlatform = 0;
    bool mSaveSettings = true;
    // The restore replaces this 0 only when the stored value can be read and is not -1. A stored 3
    // is kept here and also sent as setDisplayArgs(0, 2, 0, 3); in the other cases no such command
    // goes out.
    int32_t mSmartBacklight = 0;
    // Shares one HAL command with mColorTemperature, whose value is computed from both, so a
    // change to either has to take the other into account. The restore loads it even when the
    // colour temperature cannot be read, but then sends no command.
    bool mReadingMode = false;
    // Not touched by the restore, so it begins as false in each new object.
    bool mBlackWhiteMode = false;
    // Stays 25 when the stored value is -1 or unreadable, but the two cases differ. With -1 and a
    // readable reading mode of false, the restore still sends the command computed from 25 and
    // false; with an unreadable value it sends none.
    int32_t mColorTemperature = 25;
    // Like the two fields after it, this is not loaded by the restore and starts from its initial
    // value.
    int32_t mOutputMode = 0;
    bool mHdmiFullscreen = false;
    int32_t m3DMode = 0;
    // Two values, where the HAL's ScreenMargin record has four. They start at 100, the number
    // DisplayConfig also gives for each margin field when its backend has no valid list.
    std::array<int32_t, 2> mMargin{100, 100};
};

}  // namespace output
}  // namespace display
}  // namespace vendor
}  // namespace aidl
