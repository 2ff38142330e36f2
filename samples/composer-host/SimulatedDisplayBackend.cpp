/*
 * Models a display HAL in memory: a fixed set of displays, one HDCP state and one e-ink panel, all
 * guarded by a single mutex. A typical call takes the lock, looks up the display, checks the
 * arguments, reads or changes the state, and passes its result through record() for the trace.
 * Setters whose values reach the panel picture also go through changed(), which tells the listener
 * while the lock is still held. panelState() then gives a consistent copy to whoever draws the
 * picture.
 */
#include "SimulatedDisplayBackend.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sstream>

namespace composer {

namespace {

// setDisplayArgs commands that the model understands.
constexpr int kCmdOutputMode = 0;
constexpr int kCmdSmartBacklight = 2;
constexpr int kCmdColorTemperature = 3;
constexpr int kCmd3DMode = 4;
constexpr int kCmdMargins = 5;
constexpr int kCmdHdmiFullscreen = 6;

constexpr int kHdcpNone = 1;
// Must match the length of the enhance array, as it is the bound checked before indexing.
constexpr int kEnhanceItems = 8;
constexpr int kDataspaceAuto = 0;
constexpr int kDataspaceModes = 5;  // DATASPACE_MODE_NUM

bool contains(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Accepts 0 and four single-bit values; a combination such as 3 or 6 is refused.
bool isPortType(int type) {
    return type == 0 || type == 1 || type == 2 || type == 4 || type == 8;
}

// Comma-separated without spaces, so a list stays one word in the dump: {4, 10} gives "4,10" and
// an empty list gives an empty text.
std::string join(const std::vector<int>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

template <size_t N>
std::string join(const std::array<int, N>& values) {
    return join(std::vector<int>(values.begin(), values.end()));
}

// Shared by setActiveMode and the output mode command, so both accept just the modes the display
// lists. The user setting moves together with the active mode; a refused mode changes neither.
int selectMode(DisplayState& state, int mode) {
    if (!contains(state.settings.modes, mode)) return kErrorBadValue;
    state.settings.activeMode = mode;
    state.hdmiUserSetting = mode;
    return 0;
}

// Shared by set3DLayerMode and the 3D command. Mode 0 is accepted even without 3D support, so a
// caller can ask for 2D on every display. With support the number is stored as given, and the
// renderer draws one it does not know as a single card.
int select3DMode(DisplayState& state, int mode) {
    if (!state.settings.supports3D && mode != 0) return kErrorNotSupported;
    state.settings.layerMode = mode;
    return 0;
}

}  // namespace

SimulatedDisplayBackend::SimulatedDisplayBackend(const BackendConfig& config,
                                                 std::shared_ptr<CallTrace> trace)
    : mTrace(std::move(trace)),
      mHdcpLevel(config.hdcpLevel),
      mAuthorizedStatus(config.authorizedStatus) {
    // The displays start as equal copies of the configured settings, with the configured mode
    // counted as the user's choice.
    DisplayState initial;
    initial.settings = config.display;
    initial.hdmiUserSetting = config.display.activeMode;
    // At least one display exists, even when the configuration asks for 0 or a negative number.
    mDisplays.assign(static_cast<size_t>(std::max(config.displays, 1)), initial);
}

// Gives null for an index out of range, which callers turn into kErrorNoDisplay. The pointer leads
// into mDisplays, so use it while holding mLock.
DisplayState* SimulatedDisplayBackend::find(int display) {
    if (display < 0 || static_cast<size_t>(display) >= mDisplays.size()) return nullptr;
    return &mDisplays[static_cast<size_t>(display)];
}

// Builds the text of a call just when a trace wants it, which spares the formatting otherwise. The
// empty text returned in the other case tells record() to skip the call.
std::string SimulatedDisplayBackend::traced(const char* name,
                                            std::initializer_list<long long> args) const {
    return mTrace && mTrace->wanted() ? CallTrace::format(name, args) : std::string();
}

// Hands the result back, so a method can trace and return in one statement.
int SimulatedDisplayBackend::record(const std::string& call, int result) {
    if (mTrace && !call.empty()) mTrace->record(call, result);
    return result;
}

// Tells the listener after a successful change and passes the result through. It runs with mLock
// held, and that mutex is not recursive: a listener that calls back into this object would
// deadlock, so it should flag the change and leave panelState() to another thread, as
// PanelSnapshotWriter does. It is also called when a setter stores the value already there.
int SimulatedDisplayBackend::changed(int result) {
    if (result == 0 && mListener) mListener();
    return result;
}

// The numbered commands reach the same state as the named setters. Output mode and 3D mode take
// their operand from arg, the other commands from value. A failed command leaves result non-zero,
// so the listener is not told.
int SimulatedDisplayBackend::setDisplayArgs(int display, int cmd, int arg, int value) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setDisplayArgs", {display, cmd, arg, value});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    int result = 0;
    switch (cmd) {
        case kCmdOutputMode:
            result = selectMode(*state, arg);
            break;
        case kCmdSmartBacklight:
            state->smartBacklight = value;
            break;
        case kCmdColorTemperature:
            state->colorTemperatureCommand = value;
            break;
        case kCmd3DMode:
            result = select3DMode(*state, arg);
            break;
        case kCmdMargins: {
            // First value in the upper half, second in the lower; each applies to a pair.
            const int first = (value >> 16) & 0xFFFF;
            const int second = value & 0xFFFF;
            state->settings.margins = {first, first, second, second};
            break;
        }
        case kCmdHdmiFullscreen:
            state->hdmiFullscreen = value != 0;
            break;
        default:
            result = kErrorBadValue;
            break;
    }
    return record(call, changed(result));
}

int SimulatedDisplayBackend::getDisplayPortType(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    return record(traced("getDisplayPortType", {display}),
                  state ? state->settings.portType : kErrorNoDisplay);
}

int SimulatedDisplayBackend::setDisplayPortType(int display, int type) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setDisplayPortType", {display, type});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    if (!isPortType(type)) return record(call, kErrorBadValue);
    state->settings.portType = type;
    return record(call, changed(0));
}

int SimulatedDisplayBackend::getActiveMode(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    int result = kErrorNoDisplay;
    if (state != nullptr) {
        // A negative stored mode means that none is active. It is reported as an error code here,
        // while panelState() passes the negative number on and the renderer shows it as no signal.
        result = state->settings.activeMode < 0 ? kErrorNoData : state->settings.activeMode;
    }
    return record(traced("getActiveMode", {display}), result);
}

int SimulatedDisplayBackend::setActiveMode(int display, uint32_t mode) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setActiveMode", {display, mode});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    // Refused before the cast, because a larger number would turn negative as an int and be looked
    // up as another mode.
    if (mode > static_cast<uint32_t>(INT_MAX)) return record(call, kErrorBadValue);
    return record(call, changed(selectMode(*state, static_cast<int>(mode))));
}

int SimulatedDisplayBackend::getSupportedModes(int display, std::vector<int>& modes) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    // On an unknown display the caller's vector keeps its content and the error code alone tells
    // the failure.
    if (state != nullptr) modes = state->settings.modes;
    return record(traced("getSupportedModes", {display}), state ? 0 : kErrorNoDisplay);
}

int SimulatedDisplayBackend::supported3D(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    int result = kErrorNoDisplay;
    // Three outcomes share one int: 1 for support, 0 for none and an error code for an unknown
    // display.
    if (state != nullptr) result = state->settings.supports3D ? 1 : 0;
    return record(traced("supported3D", {display}), result);
}

int SimulatedDisplayBackend::get3DLayerMode(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    return record(traced("get3DLayerMode", {display}),
                  state ? state->settings.layerMode : kErrorNoDisplay);
}

int SimulatedDisplayBackend::set3DLayerMode(int display, int mode) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("set3DLayerMode", {display, mode});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    return record(call, changed(select3DMode(*state, mode)));
}

int SimulatedDisplayBackend::getSupportedPixelFormats(int display, std::vector<int>& formats) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    if (state != nullptr) formats = state->settings.pixelFormats;
    return record(traced("getSupportedPixelFormats", {display}), state ? 0 : kErrorNoDisplay);
}

int SimulatedDisplayBackend::getPixelFormat(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    return record(traced("getPixelFormat", {display}),
                  state ? state->settings.pixelFormat : kErrorNoDisplay);
}

int SimulatedDisplayBackend::setPixelFormat(int display, int format) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setPixelFormat", {display, format});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    // The format must be one that getSupportedPixelFormats lists for this display.
    if (!contains(state->settings.pixelFormats, format)) return record(call, kErrorBadValue);
    state->settings.pixelFormat = format;
    return record(call, changed(0));
}

// Differs from getDataspaceMode, which returns the mode as it was set, automatic included.
int SimulatedDisplayBackend::getCurrentDataspace(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    int result = kErrorNoDisplay;
    if (state != nullptr) {
        // An automatic mode shows the dataspace the content resolved to.
        result = state->settings.dataspaceMode == kDataspaceAuto ? state->settings.currentDataspace
                                                                 : state->settings.dataspaceMode;
    }
    return record(traced("getCurrentDataspace", {display}), result);
}

int SimulatedDisplayBackend::getDataspaceMode(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    return record(traced("getDataspaceMode", {display}),
                  state ? state->settings.dataspaceMode : kErrorNoDisplay);
}

int SimulatedDisplayBackend::setDataspaceMode(int display, int mode) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setDataspaceMode", {display, mode});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    // Accepts 0 to 4; kDataspaceModes is the count and not a mode itself.
    if (mode < 0 || mode >= kDataspaceModes) return record(call, kErrorBadValue);
    state->settings.dataspaceMode = mode;
    return record(call, changed(0));
}

int SimulatedDisplayBackend::getMaxLuminance(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    return record(traced("getMaxLuminance", {display}),
                  state ? state->settings.maxLuminance : kErrorNoDisplay);
}

int SimulatedDisplayBackend::setMaxLuminance(int display, int value) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setMaxLuminance", {display, value});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    if (value <= 0) return record(call, kErrorBadValue);
    state->settings.maxLuminance = value;
    // Returns without changed(): PanelState has no luminance, so the picture would stay the same.
    return record(call, 0);
}

int SimulatedDisplayBackend::getAspectRatio(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    return record(traced("getAspectRatio", {display}),
                  state ? state->settings.aspectRatio : kErrorNoDisplay);
}

int SimulatedDisplayBackend::setAspectRatio(int display, int ratio) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setAspectRatio", {display, ratio});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    // Stored as given and without telling the listener, because the picture takes its shape from
    // the mode's timing and not from this value.
    state->settings.aspectRatio = ratio;
    return record(call, 0);
}

int SimulatedDisplayBackend::getScreenMargin(int display, std::vector<int>& margin) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    if (state != nullptr) {
        // Four values in the order left, right, top, bottom; what the vector held before is
        // replaced.
        margin.assign(state->settings.margins.begin(), state->settings.margins.end());
    }
    return record(traced("getScreenMargin", {display}), state ? 0 : kErrorNoDisplay);
}

int SimulatedDisplayBackend::setScreenMargin(int display, int margin0, int margin1, int margin2,
                                             int margin3) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call =
            traced("setScreenMargin", {display, margin0, margin1, margin2, margin3});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    // Sets the four sides one by one, unlike the margins command, which sets them in pairs. The
    // numbers are stored unclamped and read back unchanged; PanelRenderer::visibleArea limits them
    // to 0..100 when drawing.
    state->settings.margins = {margin0, margin1, margin2, margin3};
    return record(call, changed(0));
}

int SimulatedDisplayBackend::getEnhanceComponent(int display, int item) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    int result = kErrorNoDisplay;
    if (state != nullptr) {
        // The range is checked before the cast, since a negative item would become a huge index.
        result = item < 0 || item >= kEnhanceItems
                         ? kErrorBadValue
                         : state->settings.enhance[static_cast<size_t>(item)];
    }
    return record(traced("getEnhanceComponent", {display, item}), result);
}

int SimulatedDisplayBackend::setEnhanceComponent(int display, int item, int value) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setEnhanceComponent", {display, item, value});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    if (item < 0 || item >= kEnhanceItems) return record(call, kErrorBadValue);
    // The item is checked but the value is not, so a number outside 0..100 is kept and read back
    // as it was set.
    state->settings.enhance[static_cast<size_t>(item)] = value;
    return record(call, changed(0));
}

bool SimulatedDisplayBackend::supportedSNRSetting(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    // A bool has no room for an error code, so an unknown display counts as unsupported.
    const bool supported = state != nullptr && state->settings.snrSupported;
    record(traced("supportedSNRSetting", {display}), supported ? 1 : 0);
    return supported;
}

int SimulatedDisplayBackend::getSNRInfo(int display, SNRInfo& info) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("getSNRInfo", {display});
    const DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    if (!state->settings.snrSupported) return record(call, kErrorNotSupported);
    // The array holds the feature mode first and then the three strengths, the order in which
    // setSNRInfo stores them. On the error returns above, info is left untouched.
    const auto& snr = state->settings.snr;
    info.featureMode = snr[0];
    info.strength1 = snr[1];
    info.strength2 = snr[2];
    info.strength3 = snr[3];
    return record(call, 0);
}

int SimulatedDisplayBackend::setSNRInfo(int display, const SNRInfo& info) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setSNRInfo", {display, info.featureMode, info.strength1,
                                                   info.strength2, info.strength3});
    DisplayState* state = find(display);
    if (state == nullptr) return record(call, kErrorNoDisplay);
    if (!state->settings.snrSupported) return record(call, kErrorNotSupported);
    state->settings.snr = {info.featureMode, info.strength1, info.strength2, info.strength3};
    return record(call, 0);
}

int SimulatedDisplayBackend::configHdcp(bool enable) {
    std::lock_guard<std::mutex> lock(mLock);
    // One switch for the whole backend, not one for each display. The sink's level is kept, so
    // enabling HDCP again brings the former level back.
    mHdcpEnabled = enable;
    return record(traced("configHdcp", {enable ? 1 : 0}), changed(0));
}

int SimulatedDisplayBackend::getConnectedHdcpLevel() {
    std::lock_guard<std::mutex> lock(mLock);
    // While HDCP is off the caller sees level 1 in place of the stored one. panelState() gives the
    // flag and the stored level separately, which lets the picture tell "off" from "none".
    return record(traced("getConnectedHdcpLevel", {}), mHdcpEnabled ? mHdcpLevel : kHdcpNone);
}

int SimulatedDisplayBackend::getAuthorizedStatus() {
    std::lock_guard<std::mutex> lock(mLock);
    return record(traced("getAuthorizedStatus", {}), mAuthorizedStatus);
}

int SimulatedDisplayBackend::dumpDebugInfo(std::string& text) {
    std::lock_guard<std::mutex> lock(mLock);
    // Calls the variant that expects the lock to be held; taking mLock a second time on this
    // thread would deadlock.
    text = dumpLocked();
    return record(traced("dumpDebugInfo", {}), 0);
}

int SimulatedDisplayBackend::getHDMINativeMode(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    return record(traced("getHDMINativeMode", {display}),
                  state ? state->settings.nativeMode : kErrorNoDisplay);
}

int SimulatedDisplayBackend::getHdmiUserSetting(int display) {
    std::lock_guard<std::mutex> lock(mLock);
    const DisplayState* state = find(display);
    // The mode last accepted by selectMode, or the configured active mode until then.
    return record(traced("getHdmiUserSetting", {display}),
                  state ? state->hdmiUserSetting : kErrorNoDisplay);
}

int SimulatedDisplayBackend::setEinkMode(int mode) {
    std::lock_guard<std::mutex> lock(mLock);
    // The e-ink setters leave out changed() because PanelState carries no e-ink values.
    mEink.mode = mode;
    return record(traced("setEinkMode", {mode}), 0);
}

int SimulatedDisplayBackend::setEinkBufferFd(int fd) {
    std::lock_guard<std::mutex> lock(mLock);
    const std::string call = traced("setEinkBufferFd", {fd});
    if (fd < 0) return record(call, kErrorBadDescriptor);
    // The caller keeps its descriptor; the panel needs the buffer after this call returns.
    ScopedFd duplicate(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    // Returning here keeps the previous buffer in place: the member is replaced after the
    // duplication has succeeded. The error is the negated errno of fcntl.
    if (!duplicate.ok()) return record(call, -errno);
    // The move closes the descriptor of the former buffer.
    mEinkBuffer = std::move(duplicate);
    // A plain copy of the number for einkState(); mEinkBuffer stays the owner. A number read from
    // there is therefore valid until the next successful setEinkBufferFd or the end of this
    // object.
    mEink.bufferFd = mEinkBuffer.get();
    return record(call, 0);
}

int SimulatedDisplayBackend::updateEinkRegion(int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(mLock);
    mEink.region = {left, top, right, bottom};
    // Counts calls, including those that repeat the same region; setEinkUpdateArea keeps its own
    // rectangle and does not count.
    ++mEink.regionUpdates;
    return record(traced("updateEinkRegion", {left, top, right, bottom}), 0);
}

int SimulatedDisplayBackend::forceEinkRefresh(bool enable) {
    std::lock_guard<std::mutex> lock(mLock);
    mEink.forceRefresh = enable;
    return record(traced("forceEinkRefresh", {enable ? 1 : 0}), 0);
}

int SimulatedDisplayBackend::setEinkUpdateArea(int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(mLock);
    mEink.updateArea = {left, top, right, bottom};
    return record(traced("setEinkUpdateArea", {left, top, right, bottom}), 0);
}

// Returns a copy taken under the lock, so it stays consistent while other threads go on changing
// the display. An unknown index gives a default state and no error. The check from find() is
// repeated because that method is not const.
DisplayState SimulatedDisplayBackend::displayState(int display) const {
    std::lock_guard<std::mutex> lock(mLock);
    if (display < 0 || static_cast<size_t>(display) >= mDisplays.size()) return {};
    return mDisplays[static_cast<size_t>(display)];
}

EinkState SimulatedDisplayBackend::einkState() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mEink;
}

bool SimulatedDisplayBackend::hdcpEnabled() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mHdcpEnabled;
}

// Gathers what the picture depends on under one lock, so a render does not mix values from before
// and after a change. It waits for mLock, so it must not be called from the state listener.
PanelState SimulatedDisplayBackend::panelState(int display) const {
    std::lock_guard<std::mutex> lock(mLock);
    PanelState panel;
    panel.hdcpEnabled = mHdcpEnabled;
    panel.hdcpLevel = mHdcpLevel;
    // An unknown display gives PanelState's defaults together with the real HDCP values, which
    // belong to no single display.
    if (display < 0 || static_cast<size_t>(display) >= mDisplays.size()) return panel;
    const DisplayState& d = mDisplays[static_cast<size_t>(display)];
    const DisplaySettings& s = d.settings;
    // A new field in PanelState needs a line here and a place in its operator==; without the
    // second, PanelSnapshotWriter would take a changed state for the one already written.
    panel.portType = s.portType;
    panel.activeMode = s.activeMode;
    panel.layerMode = s.layerMode;
    panel.pixelFormat = s.pixelFormat;
    panel.dataspaceMode = s.dataspaceMode;
    panel.currentDataspace = s.currentDataspace;
    panel.margins = s.margins;
    panel.enhance = s.enhance;
    panel.colorTemperatureCommand = d.colorTemperatureCommand;
    panel.smartBacklight = d.smartBacklight;
    return panel;
}

void SimulatedDisplayBackend::setStateListener(StateListener listener) {
    // The listener is called under this same lock, so once this method returns the previous one is
    // no longer running. An empty function turns the notifications off.
    std::lock_guard<std::mutex> lock(mLock);
    mListener = std::move(listener);
}

// Writes one line for each display, then one for HDCP and one for e-ink. The caller must hold
// mLock. Flags appear as 0 or 1, since the stream is left in its default format.
std::string SimulatedDisplayBackend::dumpLocked() const {
    std::ostringstream out;
    out << "SimulatedDisplay: " << mDisplays.size() << " display(s)\n";
    for (size_t i = 0; i < mDisplays.size(); ++i) {
        const DisplayState& d = mDisplays[i];
        const DisplaySettings& s = d.settings;
        out << "display " << i << ": port=" << s.portType << " mode=" << s.activeMode
            << " modes=" << join(s.modes) << " native=" << s.nativeMode
            << " user=" << d.hdmiUserSetting << " fullscreen=" << d.hdmiFullscreen
            << " 3d=" << s.supports3D << " layer=" << s.layerMode << " format=" << s.pixelFormat
            << " formats=" << join(s.pixelFormats) << " dataspace=" << s.dataspaceMode
            << " luminance=" << s.maxLuminance << " aspect=" << s.aspectRatio
            << " margins=" << join(s.margins) << " enhance=" << join(s.enhance)
            << " backlight=" << d.smartBacklight << " colortemp=" << d.colorTemperatureCommand
            << " snr=" << s.snrSupported << ':' << join(s.snr) << '\n';
    }
    out << "hdcp: enabled=" << mHdcpEnabled << " level=" << mHdcpLevel
        << " authorized=" << mAuthorizedStatus << '\n';
    // The buffer appears as set or none and not as a number, because a descriptor's value means
    // nothing to a reader outside this process.
    out << "eink: mode=" << mEink.mode << " buffer=" << (mEinkBuffer.ok() ? "set" : "none")
        << " region=" << join(mEink.region) << " area=" << join(mEink.updateArea)
        << " updates=" << mEink.regionUpdates << " force=" << mEink.forceRefresh << '\n';
    return out.str();
}

}  // namespace composer
