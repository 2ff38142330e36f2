// Serves the HIDL display interface by handing its calls to one backend, mConfigImpl, and turning
// the plain ints that come back into HIDL types. Enum arguments are cast to int on the way in, and
// enum results are cast back on the way out. Methods that return more than a single value fill a
// local first, then call _hidl_cb exactly once, before returning Void(). They differ in how they
// report a failing backend: an error code, an empty list or a default record. The DEBUG lines of
// four of them begin with fixed signature texts that are checked during compilation.
#define LOG_TAG "DisplayConfig"

#include "DisplayConfig.h"

#include <android/log.h>
#include <cutils/native_handle.h>
#include <sys/types.h>

#include <string_view>

namespace vendor::display::config::V1_0::implementation {

namespace {

// The signatures that begin the DEBUG lines, as clang's __PRETTY_FUNCTION__ spells them. GCC spells
// the return type out in full, so the text is fixed here to read the same with every compiler.
constexpr char kGetActiveModeSignature[] =
        "virtual Return<void> "
        "vendor::display::config::V1_0::implementation::DisplayConfig::getActiveMode(int32_t, "
        "vendor::display::config::V1_0::IDisplayConfig::getActiveMode_cb)";
constexpr char kGetSupportedModesSignature[] =
        "virtual Return<void> "
        "vendor::display::config::V1_0::implementation::DisplayConfig::getSupportedModes(int32_t, "
        "vendor::display::config::V1_0::IDisplayConfig::getSupportedModes_cb)";
constexpr char kGetSupportedPixelFormatsSignature[] =
        "virtual Return<void> "
        "vendor::display::config::V1_0::implementation::DisplayConfig::getSupportedPixelFormats("
        "int32_t, vendor::display::config::V1_0::IDisplayConfig::getSupportedPixelFormats_cb)";
constexpr char kGetSNRInfoSignature[] =
        "virtual Return<void> "
        "vendor::display::config::V1_0::implementation::DisplayConfig::getSNRInfo(int32_t, "
        "vendor::display::config::V1_0::IDisplayConfig::getSNRInfo_cb)";

// True when the compiler's pretty-function text is the fixed one, or GCC's form of it, which spells
// the return type with its namespace. Checked at compile time, so the fixed texts cannot drift from
// the declarations.
constexpr bool isPrettyFunctionOf(std::string_view pretty, std::string_view text) {
    // The two prefixes are 21 and 40 characters long. For GCC's form the check drops the first 40
    // characters of pretty and the first 21 of text, and what is left, from the class name to the
    // closing parenthesis, has to be equal.
    constexpr std::string_view kShort = "virtual Return<void> ";
    constexpr std::string_view kLong = "virtual android::hardware::Return<void> ";
    if (pretty == text) return true;
    // The size tests come first because substr with a start beyond the end throws, which would
    // make the expression no constant and stop the build with a less telling message.
    return pretty.size() >= kLong.size() && text.size() >= kShort.size() &&
           pretty.substr(0, kLong.size()) == kLong && text.substr(0, kShort.size()) == kShort &&
           pretty.substr(kLong.size()) == text.substr(kShort.size());
}

// A macro rather than a function, because __PRETTY_FUNCTION__ names the function it is expanded
// in. It therefore has to stand inside the body of the method whose signature it checks.
#define CHECK_SIGNATURE(text) static_assert(isPrettyFunctionOf(__PRETTY_FUNCTION__, text))

// Stands in for each of the four margin values when getScreenMargin gets no usable list from the
// backend.
constexpr int32_t kDefaultMargin = 100;

}  // namespace

// Defined here rather than in the header: as the first virtual function that is not inline, it
// makes this the one place where the vtable is emitted. Destruction drops the strong reference to
// the backend.
DisplayConfig::~DisplayConfig() = default;

Return<int32_t> DisplayConfig::setDisplayArgs(int32_t display, int32_t cmd, int32_t arg,
                                              int32_t value) {
    // The backend's code travels as the value of a Return whose own status is OK, so a caller has
    // to look at the number to notice a refused command.
    return mConfigImpl->setDisplayArgs(display, cmd, arg, value);
}

Return<DisplayPortType> DisplayConfig::getDisplayPortType(int32_t display) {
    // There is no range check: what the backend returns need not be one of the named enumerators.
    return static_cast<DisplayPortType>(mConfigImpl->getDisplayPortType(display));
}

Return<int32_t> DisplayConfig::setDisplayPortType(int32_t display, DisplayPortType type) {
    return mConfigImpl->setDisplayPortType(display, static_cast<int>(type));
}

// One backend int carries both outcomes, so it is split here into a result code and a mode. A
// return of 0 is a success with mode 0 and gives (0, 0), while -22 gives (-1, 0).
Return<void> DisplayConfig::getActiveMode(int32_t display, getActiveMode_cb _hidl_cb) {
    CHECK_SIGNATURE(kGetActiveModeSignature);
    const int ret = mConfigImpl->getActiveMode(display);
    if (ret < 0) {
        // The caller gets -1 for every negative return; the backend's own number appears only in
        // the log line.
        _hidl_cb(-1, 0);
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s: getMode error=%d",
                            kGetActiveModeSignature, ret);
    } else {
        _hidl_cb(0, static_cast<uint32_t>(ret));
    }
    return Void();
}

Return<int32_t> DisplayConfig::setActiveMode(int32_t display, uint32_t mode) {
    return mConfigImpl->setActiveMode(display, mode);
}

// A failure and a display without modes look the same to the caller: both give an empty list. Only
// the log line tells them apart.
Return<void> DisplayConfig::getSupportedModes(int32_t display, getSupportedModes_cb _hidl_cb) {
    CHECK_SIGNATURE(kGetSupportedModesSignature);
    std::vector<int> modes;
    const int ret = mConfigImpl->getSupportedModes(display, modes);
    // Logged on each call and before the result is judged, so the count may differ from what is
    // delivered: ret=-1 with two modes filled in logs a count of 2, yet the caller gets none.
    __android_log_print(
            ANDROID_LOG_DEBUG, LOG_TAG, "%s: display[%d] ret=%d, supported modes count(%zd)",
            kGetSupportedModesSignature, display, ret, static_cast<ssize_t>(modes.size()));
    if (ret != 0 || modes.empty()) {
        _hidl_cb(hidl_vec<uint32_t>());
        return Void();
    }
    hidl_vec<uint32_t> result;
    // The list is sized before the loop because indexing a hidl_vec does not grow it. Order and
    // duplicates are kept as the backend gave them.
    result.resize(modes.size());
    for (size_t i = 0; i < modes.size(); ++i) {
        result[i] = static_cast<uint32_t>(modes[i]);
    }
    _hidl_cb(result);
    return Void();
}

Return<bool> DisplayConfig::supported3D(int32_t display) {
    // Compares with 1 rather than testing for nonzero, so that a negative error code such as -1
    // does not read as support.
    return mConfigImpl->supported3D(display) == 1;
}

Return<int32_t> DisplayConfig::get3DLayerMode(int32_t display) {
    return mConfigImpl->get3DLayerMode(display);
}

Return<int32_t> DisplayConfig::set3DLayerMode(int32_t display, LayerMode mode) {
    return mConfigImpl->set3DLayerMode(display, static_cast<int>(mode));
}

// Follows the same pattern as getSupportedModes: log first, then an empty list on error or when
// nothing was filled in, otherwise an element by element cast.
Return<void> DisplayConfig::getSupportedPixelFormats(int32_t display,
                                                     getSupportedPixelFormats_cb _hidl_cb) {
    CHECK_SIGNATURE(kGetSupportedPixelFormatsSignature);
    std::vector<int> formats;
    const int ret = mConfigImpl->getSupportedPixelFormats(display, formats);
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                        "%s: display[%d] ret=%d, supported pixel formats count(%zd)",
                        kGetSupportedPixelFormatsSignature, display, ret,
                        static_cast<ssize_t>(formats.size()));
    if (ret != 0 || formats.empty()) {
        _hidl_cb(hidl_vec<PixelFormat>());
        return Void();
    }
    hidl_vec<PixelFormat> result;
    result.resize(formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        result[i] = static_cast<PixelFormat>(formats[i]);
    }
    _hidl_cb(result);
    return Void();
}

Return<PixelFormat> DisplayConfig::getPixelFormat(int32_t display) {
    return static_cast<PixelFormat>(mConfigImpl->getPixelFormat(display));
}

Return<int32_t> DisplayConfig::setPixelFormat(int32_t display, PixelFormat format) {
    return mConfigImpl->setPixelFormat(display, static_cast<int>(format));
}

Return<int32_t> DisplayConfig::getCurrentDataspace(int32_t display) {
    // Passed on as a plain number, unlike getDataspaceMode, whose result is cast to Dataspace.
    return mConfigImpl->getCurrentDataspace(display);
}

Return<Dataspace> DisplayConfig::getDataspaceMode(int32_t display) {
    return static_cast<Dataspace>(mConfigImpl->getDataspaceMode(display));
}

Return<int32_t> DisplayConfig::setDataspaceMode(int32_t display, Dataspace mode) {
    return mConfigImpl->setDataspaceMode(display, static_cast<int>(mode));
}

Return<int32_t> DisplayConfig::getMaxLuminance(int32_t display) {
    return mConfigImpl->getMaxLuminance(display);
}

Return<int32_t> DisplayConfig::setMaxLuminance(int32_t display, int32_t value) {
    return mConfigImpl->setMaxLuminance(display, value);
}

Return<int32_t> DisplayConfig::setAspectRatio(int32_t display, AspectRatio ratio) {
    return mConfigImpl->setAspectRatio(display, static_cast<int>(ratio));
}

Return<int32_t> DisplayConfig::getAspectRatio(int32_t display) {
    // The getter answers with a plain int32_t although the setter takes an AspectRatio, so any
    // conversion is left to the caller.
    return mConfigImpl->getAspectRatio(display);
}

Return<int32_t> DisplayConfig::setScreenMargin(int32_t display, const ScreenMargin& margin) {
    // The record is unpacked in field order, the same order in which getScreenMargin reads the
    // backend's list. The two have to change together.
    return mConfigImpl->setScreenMargin(display, margin.margin0, margin.margin1, margin.margin2,
                                        margin.margin3);
}

// The callback has no error code, so a failure shows as the default record. With ret 0, a list of
// 95, 95, 90, 90 is delivered as it is, while a list of three values gives 100 four times.
Return<void> DisplayConfig::getScreenMargin(int32_t display, getScreenMargin_cb _hidl_cb) {
    std::vector<int> values;
    const int ret = mConfigImpl->getScreenMargin(display, values);
    ScreenMargin margin{kDefaultMargin, kDefaultMargin, kDefaultMargin, kDefaultMargin};
    // Anything but exactly four values is no valid margin, never a partial record.
    if (ret == 0 && values.size() == 4) {
        margin = ScreenMargin{values[0], values[1], values[2], values[3]};
    }
    _hidl_cb(margin);
    return Void();
}

Return<int32_t> DisplayConfig::getEnhanceComponent(int32_t display, EnhanceItem item) {
    return mConfigImpl->getEnhanceComponent(display, static_cast<int>(item));
}

Return<int32_t> DisplayConfig::setEnhanceComponent(int32_t display, EnhanceItem item,
                                                   int32_t value) {
    return mConfigImpl->setEnhanceComponent(display, static_cast<int>(item), value);
}

Return<bool> DisplayConfig::supportedSNRSetting(int32_t display) {
    return mConfigImpl->supportedSNRSetting(display);
}

// Unlike getActiveMode, this passes the backend's code on unchanged, and any nonzero value,
// positive ones included, counts as failure.
Return<void> DisplayConfig::getSNRInfo(int32_t display, getSNRInfo_cb _hidl_cb) {
    CHECK_SIGNATURE(kGetSNRInfoSignature);
    // Zeroed before the call because the backend fills it by reference and may return without
    // writing to it.
    SNRInfo info{0, 0, 0, 0};
    const int ret = mConfigImpl->getSNRInfo(display, info);
    if (ret != 0) {
        __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG,
                            "%s: mConfigImpl->getSNRInfo return error, ret=%d",
                            kGetSNRInfoSignature, ret);
        // Whatever a failing backend wrote is not handed out.
        info = SNRInfo{0, 0, 0, 0};
    }
    _hidl_cb(ret, info);
    return Void();
}

Return<int32_t> DisplayConfig::setSNRInfo(int32_t display, const SNRInfo& info) {
    return mConfigImpl->setSNRInfo(display, info);
}

Return<int32_t> DisplayConfig::configHdcp(bool enable) {
    return mConfigImpl->configHdcp(enable);
}

Return<HdcpLevel> DisplayConfig::getConnectedHdcpLevel() {
    return static_cast<HdcpLevel>(mConfigImpl->getConnectedHdcpLevel());
}

Return<AuthorizedStatus> DisplayConfig::getAuthorizedStatus() {
    return static_cast<AuthorizedStatus>(mConfigImpl->getAuthorizedStatus());
}

Return<void> DisplayConfig::dumpDebugInfo(dumpDebugInfo_cb _hidl_cb) {
    std::string text;
    // The backend's result code is dropped, so a backend that writes nothing gives the caller an
    // empty string.
    mConfigImpl->dumpDebugInfo(text);
    // Built from bytes and length so that a text holding zero bytes passes whole.
    _hidl_cb(hidl_string(text.data(), text.size()));
    return Void();
}

Return<int32_t> DisplayConfig::getHDMINativeMode(int32_t display) {
    return mConfigImpl->getHDMINativeMode(display);
}

Return<int32_t> DisplayConfig::getHdmiUserSetting(int32_t display) {
    return mConfigImpl->getHdmiUserSetting(display);
}

Return<int32_t> DisplayConfig::setEinkMode(int32_t mode) {
    return mConfigImpl->setEinkMode(mode);
}

Return<int32_t> DisplayConfig::setEinkBufferFd(const hidl_handle& buffer) {
    // A handle without a descriptor is a caller's fault, answered as a failure rather than read.
    const native_handle_t* handle = buffer.getNativeHandle();
    // A native handle stores its descriptors first in data and its plain ints after them. With
    // numFds 0 and numInts 2, data[0] would be an int and not a descriptor, hence the count is
    // tested before it is read. Descriptors after the first are ignored.
    if (handle == nullptr || handle->numFds < 1) {
        return -1;
    }
    // The descriptor stays owned by the handle: neither duplicated nor closed here.
    return mConfigImpl->setEinkBufferFd(handle->data[0]);
}

Return<int32_t> DisplayConfig::updateEinkRegion(int32_t left, int32_t top, int32_t right,
                                                int32_t bottom) {
    // Takes the same four numbers in the same order as setEinkUpdateArea, but reaches a different
    // backend method; the two are not interchangeable.
    return mConfigImpl->updateEinkRegion(left, top, right, bottom);
}

Return<int32_t> DisplayConfig::forceEinkRefresh(bool enable) {
    return mConfigImpl->forceEinkRefresh(enable);
}

Return<int32_t> DisplayConfig::setEinkUpdateArea(int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom) {
    return mConfigImpl->setEinkUpdateArea(left, top, right, bottom);
}

}  // namespace vendor::display::config::V1_0::implementation
