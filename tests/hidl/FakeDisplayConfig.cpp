/*
 * Answers display configuration calls with values worked out from their arguments, so a caller in
 * another process can tell from the answer whether each argument arrived in its place. Many
 * integer answers are a base number plus the arguments shifted into separate decimal digits.
 * Setters store nothing, so a getter never reflects an earlier set. The options change a few
 * answers: they can break two of the callbacks, or turn getMaxLuminance into a meeting point for
 * concurrent calls, the one place where calls share changing state.
 */
#include "FakeDisplayConfig.h"

#include <unistd.h>

#include <chrono>
#include <string>

namespace hidltest {

using ::android::hardware::Void;
using namespace V1_0;

// (1, 2, 3, 4) gives 11234, while swapping cmd and arg would give 11324. The digits stay apart for
// arguments from 0 to 9; larger ones carry into their neighbour.
Return<int32_t> FakeDisplayConfig::setDisplayArgs(int32_t display, int32_t cmd, int32_t arg,
                                                  int32_t value) {
    return 10000 + display * 1000 + cmd * 100 + arg * 10 + value;
}

Return<DisplayPortType> FakeDisplayConfig::getDisplayPortType(int32_t display) {
    // The display is used as a bit position: 2 gives 4, 3 gives 8.
    return static_cast<DisplayPortType>(1 << display);
}

Return<int32_t> FakeDisplayConfig::setDisplayPortType(int32_t display, DisplayPortType type) {
    return 30000 + display * 100 + static_cast<int32_t>(type);
}

Return<void> FakeDisplayConfig::getActiveMode(int32_t display, getActiveMode_cb _hidl_cb) {
    // With brokenCallbacks set, the method returns normally without ever having delivered values.
    // Otherwise display 3 delivers -3 and 0x80000003, one negative and one with the top bit set.
    if (!mOptions.brokenCallbacks) _hidl_cb(-display, 0x80000000u | static_cast<uint32_t>(display));
    return Void();
}

Return<int32_t> FakeDisplayConfig::setActiveMode(int32_t display, uint32_t mode) {
    // Keeps the top four bits of the mode: 0xfffffff0 >> 28 is 15, so display 1 gives 50016. The
    // shift is done unsigned; a sign-extending one would yield -1 instead of 15.
    return 50000 + static_cast<int32_t>(mode >> 28) + display;
}

Return<void> FakeDisplayConfig::getSupportedModes(int32_t display, getSupportedModes_cb _hidl_cb) {
    // The zero at the end makes a vector that lost its last element differ from the full one.
    _hidl_cb({static_cast<uint32_t>(display), 0, 0xffffffffu, 0});
    return Void();
}

Return<bool> FakeDisplayConfig::supported3D(int32_t display) {
    return display == 1;
}

Return<int32_t> FakeDisplayConfig::get3DLayerMode(int32_t display) {
    return 80000 + display;
}

Return<int32_t> FakeDisplayConfig::set3DLayerMode(int32_t display, LayerMode mode) {
    return 90000 + display * 100 + static_cast<int32_t>(mode);
}

Return<void> FakeDisplayConfig::getSupportedPixelFormats(int32_t display,
                                                         getSupportedPixelFormats_cb _hidl_cb) {
    _hidl_cb({static_cast<PixelFormat>(display), PixelFormat::PIXEL_FORMAT_NUM,
              static_cast<PixelFormat>(-1)});
    return Void();
}

Return<PixelFormat> FakeDisplayConfig::getPixelFormat(int32_t display) {
    return static_cast<PixelFormat>(display + 1);
}

Return<int32_t> FakeDisplayConfig::setPixelFormat(int32_t display, PixelFormat format) {
    return 120000 + display * 100 + static_cast<int32_t>(format);
}

Return<int32_t> FakeDisplayConfig::getCurrentDataspace(int32_t display) {
    return 130000 + display;
}

Return<Dataspace> FakeDisplayConfig::getDataspaceMode(int32_t display) {
    return static_cast<Dataspace>(display);
}

Return<int32_t> FakeDisplayConfig::setDataspaceMode(int32_t display, Dataspace mode) {
    return 150000 + display * 100 + static_cast<int32_t>(mode);
}

Return<int32_t> FakeDisplayConfig::getMaxLuminance(int32_t display) {
    // Without a barrier this is a plain getter; the lock and the counter are left alone.
    if (mOptions.barrier <= 0) return 160000 + display;
    // Answers how many calls were inside at once, the barrier's size when they all met.
    std::unique_lock<std::mutex> lock(mLock);
    // Counted under the lock, then announced, so that calls already waiting check the count again.
    // With a barrier of 2, the first call waits at 1 and the second raises the count to 2, which
    // releases both.
    ++mInside;
    mChanged.notify_all();
    // The wait gives up the lock, which lets the other calls in to be counted. If they are served
    // one at a time, the first waits out its 20 seconds and fails to meet the rest.
    const bool met = mChanged.wait_for(lock, std::chrono::seconds(20),
                                       [this] { return mInside >= mOptions.barrier; });
    // Read while the lock is still held. The count is not lowered on the way out, so a call
    // released early does not spoil the condition for one that wakes later.
    const int seen = mInside;
    lock.unlock();
    // A negative answer means the time ran out: -1 is a call that stayed alone.
    return met ? seen : -seen;
}

Return<int32_t> FakeDisplayConfig::setMaxLuminance(int32_t display, int32_t value) {
    // The value has three digits to itself, so (1, 500) gives 171500; from 1000 on it would run
    // into the display's digit.
    return 170000 + display * 1000 + value;
}

Return<int32_t> FakeDisplayConfig::setAspectRatio(int32_t display, AspectRatio ratio) {
    return 180000 + display * 100 + static_cast<int32_t>(ratio);
}

Return<int32_t> FakeDisplayConfig::getAspectRatio(int32_t display) {
    return 190000 + display;
}

Return<int32_t> FakeDisplayConfig::setScreenMargin(int32_t display, const ScreenMargin& margin) {
    return 200000 + display * 10000 + margin.margin0 * 1000 + margin.margin1 * 100 +
           margin.margin2 * 10 + margin.margin3;
}

Return<void> FakeDisplayConfig::getScreenMargin(int32_t display, getScreenMargin_cb _hidl_cb) {
    _hidl_cb(ScreenMargin{display, display + 1, display + 2, display + 3});
    return Void();
}

Return<int32_t> FakeDisplayConfig::getEnhanceComponent(int32_t display, EnhanceItem item) {
    return 220000 + display * 100 + static_cast<int32_t>(item);
}

Return<int32_t> FakeDisplayConfig::setEnhanceComponent(int32_t display, EnhanceItem item,
                                                       int32_t value) {
    // The value may take two digits here, so the item moves up to the hundreds and the display to
    // the thousands.
    return 230000 + display * 1000 + static_cast<int32_t>(item) * 100 + value;
}

Return<bool> FakeDisplayConfig::supportedSNRSetting(int32_t display) {
    return display == 2;
}

Return<void> FakeDisplayConfig::getSNRInfo(int32_t display, getSNRInfo_cb _hidl_cb) {
    _hidl_cb(-display, SNRInfo{display, display * 2, display * 3, display * 4});
    // A second run of the callback, with values unlike the first, so that a receiver can tell
    // which of the two it was given.
    if (mOptions.brokenCallbacks) _hidl_cb(99, SNRInfo{9, 9, 9, 9});
    return Void();
}

Return<int32_t> FakeDisplayConfig::setSNRInfo(int32_t display, const SNRInfo& info) {
    return 260000 + display * 10000 + info.featureMode * 1000 + info.strength1 * 100 +
           info.strength2 * 10 + info.strength3;
}

Return<int32_t> FakeDisplayConfig::configHdcp(bool enable) {
    return enable ? 270001 : 270000;
}

Return<HdcpLevel> FakeDisplayConfig::getConnectedHdcpLevel() {
    return HdcpLevel::HDCP_V2_2;
}

Return<AuthorizedStatus> FakeDisplayConfig::getAuthorizedStatus() {
    return AuthorizedStatus::AUTHORIZED;
}

Return<void> FakeDisplayConfig::dumpDebugInfo(dumpDebugInfo_cb _hidl_cb) {
    // Built from pointer and length, so the text's size does not depend on a terminating zero.
    _hidl_cb(hidl_string(kDumpText.data(), kDumpText.size()));
    return Void();
}

Return<int32_t> FakeDisplayConfig::getHDMINativeMode(int32_t display) {
    return 310000 + display;
}

Return<int32_t> FakeDisplayConfig::getHdmiUserSetting(int32_t display) {
    return 320000 + display;
}

Return<int32_t> FakeDisplayConfig::setEinkMode(int32_t mode) {
    return 330000 + mode;
}

Return<int32_t> FakeDisplayConfig::setEinkBufferFd(const hidl_handle& buffer) {
    // The buffer's first four bytes, read through the received descriptor.
    const native_handle_t* handle = buffer.getNativeHandle();
    // A missing handle and one without descriptors give the same -1. Past this check, data[0] is a
    // descriptor.
    if (handle == nullptr || handle->numFds < 1) return -1;
    int32_t value = 0;
    // pread takes its own offset, so the file position shared with the sender's descriptor neither
    // matters nor moves. An error or fewer than four bytes gives -2.
    if (pread(handle->data[0], &value, sizeof(value), 0) != sizeof(value)) return -2;
    return value;
}

Return<int32_t> FakeDisplayConfig::updateEinkRegion(int32_t left, int32_t top, int32_t right,
                                                    int32_t bottom) {
    return 350000 + left * 1000 + top * 100 + right * 10 + bottom;
}

Return<int32_t> FakeDisplayConfig::forceEinkRefresh(bool enable) {
    return enable ? 360001 : 360000;
}

Return<int32_t> FakeDisplayConfig::setEinkUpdateArea(int32_t left, int32_t top, int32_t right,
                                                     int32_t bottom) {
    return 370000 + left * 1000 + top * 100 + right * 10 + bottom;
}

Return<void> FakeDisplayConfig::debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) {
    const native_handle_t* handle = fd.getNativeHandle();
    // Without a descriptor there is nowhere to write, and the call still ends normally.
    if (handle == nullptr || handle->numFds < 1) return Void();
    std::string text;
    for (const hidl_string& option : options) {
        // Options "a" and "b" become "a|b". The separator depends on text already being there, so
        // an empty option at the front leaves no mark.
        if (!text.empty()) text += "|";
        text += std::string(option.c_str(), option.size());
    }
    if (write(handle->data[0], text.data(), text.size()) < 0) {
        // The test reading the fd reports a missing text itself.
    }
    return Void();
}

}  // namespace hidltest
