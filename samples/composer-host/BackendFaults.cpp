/*
 * Wraps a display backend in a decorator that breaks chosen parts of its contract on purpose.
 * BackendFaults::add turns fault names into a set through one table, and withFaults puts the
 * decorator over the given backend when that set is not empty. A call then goes to the inner
 * backend, except where a fault alters the answer afterwards or drops the call beforehand. The
 * decorator copies the set when it is built, so faults have to be added before withFaults is
 * called.
 */
#include "BackendFaults.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace composer {

namespace {

using ::vendor::display::config::V1_0::SNRInfo;

struct FaultName {
    const char* name;
    BackendFault fault;
};

// Read by both add() and names(), so a fault without a row here can be neither switched on by name
// nor listed. The order of the rows is the order in which names() prints them.
constexpr FaultName kFaults[] = {
        {"margin-three-values", BackendFault::MarginThreeValues},
        {"active-mode-unsupported", BackendFault::ActiveModeUnsupported},
        {"enhance-drops-value", BackendFault::EnhanceDropsValue},
        {"snr-drops-value", BackendFault::SnrDropsValue},
        {"port-type-two-bits", BackendFault::PortTypeTwoBits},
};

constexpr int kTwoPortBits = 3;  // DISPLAY_PORT_LCD | DISPLAY_PORT_CVBS

// The smallest positive mode that neither equals a listed mode nor shares its low byte with
// one, so that the 8-bit output value cannot hide it either.
int unlistedMode(const std::vector<int>& modes) {
    // Relies on the listed modes leaving some low byte free, which is what ends the loop. With {1,
    // 2, 259} the candidates 1 and 2 are listed, 3 clashes because 259 & 0xFF is 3, and 4 is
    // returned; an empty list gives 1.
    for (int mode = 1;; ++mode) {
        const bool clash = std::any_of(modes.begin(), modes.end(), [mode](int listed) {
            return listed == mode || (listed & 0xFF) == (mode & 0xFF);
        });
        if (!clash) return mode;
    }
}

// Holds a strong reference to the inner backend and a constant copy of the faults, so it has no
// changing state of its own to lock. Faulty getters make the inner call first and then alter its
// answer; faulty setters skip the inner call. An override that does not test mFaults only
// forwards.
class FaultyBackend : public IDisplayConfigImpl {
  public:
    FaultyBackend(android::sp<IDisplayConfigImpl> inner, BackendFaults faults)
        : mInner(std::move(inner)), mFaults(std::move(faults)) {}

    int setDisplayArgs(int display, int cmd, int arg, int value) override {
        return mInner->setDisplayArgs(display, cmd, arg, value);
    }
    int getDisplayPortType(int display) override {
        const int type = mInner->getDisplayPortType(display);
        // The condition groups as (fault active && type >= 0), so a negative result passes through
        // unchanged. With the fault on, 1 becomes 3 while -1 stays -1.
        return mFaults.has(BackendFault::PortTypeTwoBits) && type >= 0 ? kTwoPortBits : type;
    }
    int setDisplayPortType(int display, int type) override {
        return mInner->setDisplayPortType(display, type);
    }
    int getActiveMode(int display) override {
        const int mode = mInner->getActiveMode(display);
        // Without the fault, or with a negative mode, the inner answer stands; the supported modes
        // are fetched only when a mode has to be made up.
        if (!mFaults.has(BackendFault::ActiveModeUnsupported) || mode < 0) return mode;
        std::vector<int> modes;
        mInner->getSupportedModes(display, modes);
        return unlistedMode(modes);
    }
    int setActiveMode(int display, uint32_t mode) override {
        return mInner->setActiveMode(display, mode);
    }
    int getSupportedModes(int display, std::vector<int>& modes) override {
        return mInner->getSupportedModes(display, modes);
    }
    int supported3D(int display) override { return mInner->supported3D(display); }
    int get3DLayerMode(int display) override { return mInner->get3DLayerMode(display); }
    int set3DLayerMode(int display, int mode) override {
        return mInner->set3DLayerMode(display, mode);
    }
    int getSupportedPixelFormats(int display, std::vector<int>& formats) override {
        return mInner->getSupportedPixelFormats(display, formats);
    }
    int getPixelFormat(int display) override { return mInner->getPixelFormat(display); }
    int setPixelFormat(int display, int format) override {
        return mInner->setPixelFormat(display, format);
    }
    int getCurrentDataspace(int display) override { return mInner->getCurrentDataspace(display); }
    int getDataspaceMode(int display) override { return mInner->getDataspaceMode(display); }
    int setDataspaceMode(int display, int mode) override {
        return mInner->setDataspaceMode(display, mode);
    }
    int getMaxLuminance(int display) override { return mInner->getMaxLuminance(display); }
    int setMaxLuminance(int display, int value) override {
        return mInner->setMaxLuminance(display, value);
    }
    int getAspectRatio(int display) override { return mInner->getAspectRatio(display); }
    int setAspectRatio(int display, int ratio) override {
        return mInner->setAspectRatio(display, ratio);
    }
    int getScreenMargin(int display, std::vector<int>& margin) override {
        const int result = mInner->getScreenMargin(display, margin);
        // Trimmed after the inner call, since that call fills the vector. {100, 100, 90, 90}
        // becomes {100, 100, 90}; three or fewer values are left alone.
        if (mFaults.has(BackendFault::MarginThreeValues) && margin.size() > 3) margin.resize(3);
        return result;
    }
    int setScreenMargin(int display, int margin0, int margin1, int margin2, int margin3) override {
        return mInner->setScreenMargin(display, margin0, margin1, margin2, margin3);
    }
    int getEnhanceComponent(int display, int item) override {
        return mInner->getEnhanceComponent(display, item);
    }
    int setEnhanceComponent(int display, int item, int value) override {
        // Returns before the inner backend hears of the value, so a later getEnhanceComponent,
        // which is forwarded, can reveal the loss.
        if (mFaults.has(BackendFault::EnhanceDropsValue)) return 0;
        return mInner->setEnhanceComponent(display, item, value);
    }
    bool supportedSNRSetting(int display) override { return mInner->supportedSNRSetting(display); }
    int getSNRInfo(int display, SNRInfo& info) override {
        return mInner->getSNRInfo(display, info);
    }
    int setSNRInfo(int display, const SNRInfo& info) override {
        // Dropped before the inner call as well; getSNRInfo still forwards and so reports the
        // inner backend's own settings.
        if (mFaults.has(BackendFault::SnrDropsValue)) return 0;
        return mInner->setSNRInfo(display, info);
    }
    int configHdcp(bool enable) override { return mInner->configHdcp(enable); }
    int getConnectedHdcpLevel() override { return mInner->getConnectedHdcpLevel(); }
    int getAuthorizedStatus() override { return mInner->getAuthorizedStatus(); }
    int dumpDebugInfo(std::string& text) override { return mInner->dumpDebugInfo(text); }
    int getHDMINativeMode(int display) override { return mInner->getHDMINativeMode(display); }
    int getHdmiUserSetting(int display) override { return mInner->getHdmiUserSetting(display); }
    int setEinkMode(int mode) override { return mInner->setEinkMode(mode); }
    int setEinkBufferFd(int fd) override { return mInner->setEinkBufferFd(fd); }
    int updateEinkRegion(int left, int top, int right, int bottom) override {
        return mInner->updateEinkRegion(left, top, right, bottom);
    }
    int forceEinkRefresh(bool enable) override { return mInner->forceEinkRefresh(enable); }
    int setEinkUpdateArea(int left, int top, int right, int bottom) override {
        return mInner->setEinkUpdateArea(left, top, right, bottom);
    }

  private:
    const android::sp<IDisplayConfigImpl> mInner;
    const BackendFaults mFaults;
};

}  // namespace

bool BackendFaults::add(const std::string& name, std::string* error) {
    for (const FaultName& entry : kFaults) {
        if (name == entry.name) {
            // Inserting into a set makes a repeated name harmless. The error string is written
            // only when no row matches, and must not be null then.
            active.insert(entry.fault);
            return true;
        }
    }
    *error = "--fault takes " + names() + ", not '" + name + "'";
    return false;
}

std::string BackendFaults::names() {
    std::string text;
    for (const FaultName& entry : kFaults) {
        // The separator goes before each name but the first, so the text neither starts nor ends
        // with one.
        if (!text.empty()) text += ", ";
        text += entry.name;
    }
    return text;
}

android::sp<IDisplayConfigImpl> withFaults(const android::sp<IDisplayConfigImpl>& inner,
                                           const BackendFaults& faults) {
    if (faults.active.empty()) return inner;
    return android::sp<IDisplayConfigImpl>(new FaultyBackend(inner, faults));
}

}  // namespace composer
