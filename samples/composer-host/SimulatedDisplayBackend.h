#pragma once

#include <DisplayConfig.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BackendConfig.h"
#include "CallTrace.h"
#include "PanelState.h"
#include "ScopedFd.h"

namespace composer {

using ::vendor::display::config::V1_0::SNRInfo;
using ::vendor::display::config::V1_0::implementation::IDisplayConfigImpl;

// Result codes of the simulated backend besides 0.
inline constexpr int kErrorNoDisplay = -19;     // -ENODEV: no such display
inline constexpr int kErrorBadValue = -22;      // -EINVAL: a value the display does not take
inline constexpr int kErrorNoData = -61;        // -ENODATA: no active mode
inline constexpr int kErrorNotSupported = -95;  // -EOPNOTSUPP: 3D or noise reduction missing
inline constexpr int kErrorBadDescriptor = -9;  // -EBADF: no usable e-ink buffer

// What one simulated display holds: the configured settings as they change, plus the values that
// only travel as setDisplayArgs commands.
struct DisplayState {
    DisplaySettings settings;
    int hdmiUserSetting = 0;
    int smartBacklight = 0;
    int colorTemperatureCommand = 50;  // what the service's default temperature sends
    bool hdmiFullscreen = false;
};

struct EinkState {
    int mode = 0;
    int bufferFd = -1;  // the backend's own duplicate, or -1
    std::array<int, 4> region = {0, 0, 0, 0};
    std::array<int, 4> updateArea = {0, 0, 0, 0};
    int regionUpdates = 0;
    bool forceRefresh = false;
};

// A display composer's backend modelled in memory: every operation reads or changes the state of
// its display and is recorded through the trace. Thread-safe; calls arrive on several threads.
class SimulatedDisplayBackend : public IDisplayConfigImpl {
  public:
    // trace may be null: calls are then not recorded.
    SimulatedDisplayBackend(const BackendConfig& config, std::shared_ptr<CallTrace> trace);

    int setDisplayArgs(int display, int cmd, int arg, int value) override;
    int getDisplayPortType(int display) override;
    int setDisplayPortType(int display, int type) override;
    int getActiveMode(int display) override;
    int setActiveMode(int display, uint32_t mode) override;
    int getSupportedModes(int display, std::vector<int>& modes) override;
    int supported3D(int display) override;
    int get3DLayerMode(int display) override;
    int set3DLayerMode(int display, int mode) override;
    int getSupportedPixelFormats(int display, std::vector<int>& formats) override;
    int getPixelFormat(int display) override;
    int setPixelFormat(int display, int format) override;
    int getCurrentDataspace(int display) override;
    int getDataspaceMode(int display) override;
    int setDataspaceMode(int display, int mode) override;
    int getMaxLuminance(int display) override;
    int setMaxLuminance(int display, int value) override;
    int getAspectRatio(int display) override;
    int setAspectRatio(int display, int ratio) override;
    int getScreenMargin(int display, std::vector<int>& margin) override;
    int setScreenMargin(int display, int margin0, int margin1, int margin2, int margin3) override;
    int getEnhanceComponent(int display, int item) override;
    int setEnhanceComponent(int display, int item, int value) override;
    bool supportedSNRSetting(int display) override;
    int getSNRInfo(int display, SNRInfo& info) override;
    int setSNRInfo(int display, const SNRInfo& info) override;
    int configHdcp(bool enable) override;
    int getConnectedHdcpLevel() override;
    int getAuthorizedStatus() override;
    int dumpDebugInfo(std::string& text) override;
    int getHDMINativeMode(int display) override;
    int getHdmiUserSetting(int display) override;
    int setEinkMode(int mode) override;
    int setEinkBufferFd(int fd) override;
    int updateEinkRegion(int left, int top, int right, int bottom) override;
    int forceEinkRefresh(bool enable) override;
    int setEinkUpdateArea(int left, int top, int right, int bottom) override;

    // Copies of the state, for tests and the dump. An unknown display gives a default state.
    DisplayState displayState(int display) const;
    EinkState einkState() const;
    bool hdcpEnabled() const;

    // What display's panel shows, taken at one instant.
    PanelState panelState(int display) const;

    // Called, under the backend's lock, after each call that changed what a panel shows; it
    // must return at once and must not call the backend.
    using StateListener = std::function<void()>;
    void setStateListener(StateListener listener);

  private:
    DisplayState* find(int display);
    // The call as the trace names it, or nothing when the trace would not record it.
    std::string traced(const char* name, std::initializer_list<long long> args) const;
    // Records a call that traced() named, and gives back its result.
    int record(const std::string& call, int result);
    // Passes result through, telling the listener when it is 0 (the state changed).
    int changed(int result);
    std::string dumpLocked() const;

    const std::shared_ptr<CallTrace> mTrace;
    mutable std::mutex mLock;
    std::vector<DisplayState> mDisplays;
    bool mHdcpEnabled = true;
    int mHdcpLevel;
    int mAuthorizedStatus;
    EinkState mEink;
    ScopedFd mEinkBuffer;
    StateListener mListener;
};

}  // namespace composer
